#pragma once

#include <QObject>

#include "platform/Pasteboard.h"

class QClipboard;
class QMimeData;

// The CLIPBOARD selection through QClipboard. On X11 the content stays in the program that
// copied it and is fetched on each read, so a burst of quick copies reads as the last one.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT

public:
    // The format a password manager adds, with the value "secret", to what must not be kept.
    static inline const QString kSecretHintFormat = QStringLiteral("x-kde-passwordManagerHint");

    // Needs the running QGuiApplication. `watchesOtherPrograms`: whether Qt's clipboard sees
    // other programs' changes while unfocused on this desktop (X11: yes; Wayland: no).
    explicit QtPasteboard(bool watchesOtherPrograms = true);

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<QString> text() const override;
    bool hasOversizedText() const override;
    bool isMarkedSecret() const override;
    QByteArray pngData() const override;
    bool watchesOtherPrograms() const override { return m_watchesOtherPrograms; }

    void writeText(const QString& text) override;
    void writeImage(const QImage& image) override;
    void writeFileUrl(const QString& localPath) override;

private:
    void onClipboardChanged();
    const QMimeData* content() const;
    std::optional<QString> offeredText() const;
    void replaceContent(QMimeData* data);

    QClipboard* m_clipboard;
    qint64 m_changeCount = 0;
    bool m_writing = false;
    bool m_watchesOtherPrograms;
};
