#include "platform/linux/QtPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kPng = QStringLiteral("image/png");
// What GNOME and KDE file managers read when a file is pasted.
const QString kCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

}  // namespace

QtPasteboard::QtPasteboard(bool watchesOtherPrograms)
    : m_clipboard(QGuiApplication::clipboard()), m_watchesOtherPrograms(watchesOtherPrograms) {
    connect(m_clipboard, &QClipboard::dataChanged, this, &QtPasteboard::onClipboardChanged);
}

void QtPasteboard::onClipboardChanged() {
    // Our own writes announce themselves while being made; they were counted already.
    if (!m_writing) {
        ++m_changeCount;
    }
}

const QMimeData* QtPasteboard::content() const {
    return m_clipboard->mimeData(QClipboard::Clipboard);
}

std::optional<QString> QtPasteboard::offeredText() const {
    const QMimeData* data = content();
    // Only a real text target: QMimeData::hasText() would also turn copied files into text.
    if (data == nullptr || !data->hasFormat(kPlainText)) {
        return std::nullopt;
    }
    return data->text();
}

namespace {

bool isOversized(const QString& text) {
    // UTF-8 takes at least one byte for each UTF-16 unit and at most three.
    const auto limit = static_cast<qsizetype>(Pasteboard::kTextLimit);
    return text.size() > limit || (text.size() * 3 > limit && text.toUtf8().size() > limit);
}

}  // namespace

// Qt reads the whole text from its owner; what is over the limit is dropped right after.
std::optional<QString> QtPasteboard::text() const {
    std::optional<QString> text = offeredText();
    if (text && isOversized(*text)) {
        return std::nullopt;
    }
    return text;
}

bool QtPasteboard::hasOversizedText() const {
    const std::optional<QString> text = offeredText();
    return text && isOversized(*text);
}

bool QtPasteboard::isMarkedSecret() const {
    const QMimeData* data = content();
    return data != nullptr && data->hasFormat(kSecretHintFormat) &&
           data->data(kSecretHintFormat) == "secret";
}

QByteArray QtPasteboard::pngData() const {
    const QMimeData* data = content();
    if (data == nullptr) {
        return {};
    }
    if (data->hasFormat(kPng)) {
        return data->data(kPng);
    }
    // An image this program wrote itself is held as a QImage, not as PNG bytes.
    if (!data->hasImage()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG");
    return png;
}

void QtPasteboard::replaceContent(QMimeData* data) {
    m_writing = true;
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    ++m_changeCount;
}

void QtPasteboard::writeText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    replaceContent(data);
}

void QtPasteboard::writeImage(const QImage& image) {
    auto* data = new QMimeData;
    data->setImageData(image);
    replaceContent(data);
}

void QtPasteboard::writeFileUrl(const QString& localPath) {
    const QUrl url = QUrl::fromLocalFile(localPath);
    auto* data = new QMimeData;
    data->setUrls({url});
    data->setData(kCopiedFiles, "copy\n" + url.toEncoded());
    replaceContent(data);
}
