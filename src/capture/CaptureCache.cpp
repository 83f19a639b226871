#include "capture/CaptureCache.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/ApiClient.h"
#include "core/LocalFile.h"
#include "core/PercentEncoding.h"

CaptureCache::CaptureCache(QString directory) : m_directory(std::move(directory)) {}

QString CaptureCache::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quillnest/Captures");
}

QString CaptureCache::sanitized(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\?%*|\"<>:");
    QString result = name;
    for (QChar& character : result) {
        if (forbidden.contains(character)) {
            character = QLatin1Char('_');
        }
    }
    return result;
}

QString CaptureCache::fileName(const CaptureItem& item) {
    return sanitized(item.id) + QLatin1Char('_') + sanitized(item.filename);
}

QString CaptureCache::filePath(const CaptureItem& item) const {
    return m_directory + QLatin1Char('/') + fileName(item);
}

QCoro::Task<QString> CaptureCache::ensureLocalFile(CaptureItem item) const {
    const QString path = filePath(item);
    if (QFileInfo::exists(path)) {
        co_return path;
    }
    if (!QDir().mkpath(m_directory)) {
        throw CaptureCacheError("the capture cache folder cannot be created");
    }
    // Its own request: raw bytes, no JSON content type; only exactly 200 carries the file.
    const ApiClient::Reply reply = co_await ApiClient::shared().send(
        QByteArrayLiteral("GET"),
        QStringLiteral("/captures/") + encodePathSegment(item.id) + QStringLiteral("/download"));
    if (reply.status != 200) {
        throw ApiClientError(reply.status, "the download's status is not 200");
    }
    if (!LocalFile::writeAtomically(path, reply.body)) {
        throw CaptureCacheError("the capture's local copy cannot be written");
    }
    co_return path;
}

void CaptureCache::clear() const {
    QDir(m_directory).removeRecursively();
}
