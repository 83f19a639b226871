#pragma once

#include <cstddef>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

// The desktop's clipboard (the one that Ctrl+C and Ctrl+V use). Every call runs on the UI thread
// and returns at once.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // A copied text larger than this (UTF-8 bytes) is not a clipboard entry anyone wants
    // uploaded; where the reading is ours it stops there, so such a text is never held whole.
    static constexpr std::size_t kTextLimit = 4 << 20;

    // A counter that rises whenever any program changes the clipboard, this one included: each
    // of the writes below raises it by exactly one before returning. Pollers compare values.
    virtual qint64 changeCount() const = 0;

    // The plain text on the clipboard; nothing when the content offers no text. An empty text
    // is a text.
    virtual std::optional<QString> text() const = 0;
    // Whether the content offers a text larger than kTextLimit, which text() does not give.
    virtual bool hasOversizedText() const = 0;

    // Whether the program that owns the clipboard marked the content as a secret (a password
    // manager does so); such content must not leave the computer.
    virtual bool isMarkedSecret() const = 0;

    // The PNG image on the clipboard; empty when there is none.
    virtual QByteArray pngData() const = 0;

    // Whether changes other programs make are seen while the program's windows are not focused;
    // without that, the clipboard cannot be synced automatically.
    virtual bool watchesOtherPrograms() const = 0;

    // Each write replaces everything that was on the clipboard.
    virtual void writeText(const QString& text) = 0;
    virtual void writeImage(const QImage& image) = 0;
    // The file itself, as a file manager copies it (pasting it elsewhere pastes the file).
    virtual void writeFileUrl(const QString& localPath) = 0;
};
