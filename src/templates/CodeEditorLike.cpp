#include "templates/CodeEditorLike.h"

#include "ui/Icons.h"
#include "ui/PageKit.h"

CodeEditorLike::CodeEditorLike(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(PageKit::monospaced(12));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(4 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    // Drawn by the page's style sheet: text background, 8-point corners, a faint outline.
    setProperty("pageRole", QStringLiteral("code"));
}

void CodeEditorLike::setText(const QString& text) {
    if (text != toPlainText()) {
        setPlainText(text);
    }
}
