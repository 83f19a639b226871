/*
 * Plays the clipboard in memory: each copy from elsewhere and each write replaces the whole
 * content and raises the change count, while this program's writes and the reads of text and count
 * are tallied. Text over kTextLimit bytes reads as absent but is still reported as oversized.
 */
#pragma once

#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/Pasteboard.h"

// An in-memory clipboard for unit tests. `copyFromElsewhere...` plays another program taking
// the clipboard; the writes are this program's own and are counted.
class FakePasteboard final : public Pasteboard {
public:
    struct Content {
        std::optional<QString> text;
        bool secret = false;
        QByteArray png;
        QImage image;
        QString fileUrlPath;
    };

    Content content;
    bool watching = true;
    // Rises by one on every replacement, whoever makes it.
    qint64 count = 0;
    int writes = 0;
    // mutable so the const readers can still count their calls.
    mutable int textReads = 0;
    mutable int countReads = 0;

    void copyFromElsewhere(std::optional<QString> text, bool secret = false) {
        content = Content{};
        content.text = std::move(text);
        content.secret = secret;
        ++count;
    }

    void copyPngFromElsewhere(QByteArray png) {
        content = Content{};
        content.png = std::move(png);
        ++count;
    }

    qint64 changeCount() const override {
        ++countReads;
        return count;
    }

    std::optional<QString> text() const override {
        ++textReads;
        // The limit is on UTF-8 bytes, not characters: "é" counts as two.
        return hasOversizedText() ? std::nullopt : content.text;
    }

    bool hasOversizedText() const override {
        return content.text && static_cast<std::size_t>(content.text->toUtf8().size()) > kTextLimit;
    }

    bool isMarkedSecret() const override { return content.secret; }

    QByteArray pngData() const override { return content.png; }

    bool watchesOtherPrograms() const override { return watching; }

    void writeText(const QString& text) override { replace().text = text; }

    void writeImage(const QImage& image) override {
        Content& written = replace();
        written.image = image;
        // The image is kept both as given and as PNG bytes, so pngData returns what writeImage
        // stored.
        QBuffer buffer(&written.png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }

    void writeFileUrl(const QString& localPath) override { replace().fileUrlPath = localPath; }

private:
    // Every field is reset first, so a text write also drops an earlier image or file URL.
    Content& replace() {
        content = Content{};
        ++count;
        ++writes;
        return content;
    }
};
