#pragma once

#include <QPlainTextEdit>

// The editor of a template's code: plain monospaced text, no highlighting, completion or
// indentation of its own. `text` is the whole code.
class CodeEditorLike : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)

public:
    explicit CodeEditorLike(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Leaves the editor alone when the text is already there, so the cursor stays put.
    void setText(const QString& text);
};
