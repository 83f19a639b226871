/*
 * Keeps downloaded copies of captures in one folder and bounds its total size. ensureLocalFile
 * returns an existing copy at once. Otherwise it creates the folder, records the file name as in
 * progress, downloads through ApiClient, then trims the folder on a worker thread, sparing copies
 * still downloading and the one just fetched. remove and clear delete one copy or the whole
 * folder.
 */
#include "capture/CaptureCache.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrent>

#include <QCoroFuture>

#include "core/ApiClient.h"
#include "core/PercentEncoding.h"

namespace {

// Removes the oldest files of `directory` until the rest fit in `limit`, sparing those whose
// names start with one of `spared`.
void trim(const QString& directory, qint64 limit, const QSet<QString>& spared) {
    // Time with Reversed lists the oldest modified files first, so they are the first removed.
    const QFileInfoList files = QDir(directory).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& file : files) {
        total += file.size();
    }
    for (const QFileInfo& file : files) {
        if (total <= limit) {
            break;
        }
        const bool isSpared = std::any_of(spared.cbegin(), spared.cend(), [&](const QString& name) {
            return file.fileName().startsWith(name);
        });
        // A file that cannot be removed leaves the total unchanged, and trimming moves on to the
        // next one. With a 512 MiB limit and 600 MiB present, files go oldest first until 512 MiB
        // or less remain.
        if (!isSpared && QFile::remove(file.filePath())) {
            total -= file.size();
        }
    }
}

}  // namespace

CaptureCache::CaptureCache(QString directory, qint64 sizeLimit)
    : m_directory(std::move(directory)), m_sizeLimit(sizeLimit) {}

QString CaptureCache::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Quillnest/Captures");
}

QString CaptureCache::sanitized(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\?%*|\"<>:");
    QString result = name;
    for (QChar& character : result) {
        if (forbidden.contains(character)) {
            // For example, "a/b:c" becomes "a_b_c".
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

QCoro::Task<QString> CaptureCache::ensureLocalFile(CaptureItem item) {
    const QString path = filePath(item);
    if (QFileInfo::exists(path)) {
        co_return path;
    }
    if (!QDir().mkpath(m_directory)) {
        throw CaptureCacheError("the capture cache folder cannot be created");
    }
    const QString name = fileName(item);
    m_downloading.insert(name);
    {
        // The guard takes the name out of the set whether the download finishes or throws.
        const auto downloaded = qScopeGuard([&] { m_downloading.remove(name); });
        try {
            co_await ApiClient::shared().download(QStringLiteral("/captures/") +
                                                      encodePathSegment(item.id) +
                                                      QStringLiteral("/download"),
                                                  path);
        } catch (const LocalFileError&) {
            throw CaptureCacheError("the capture's local copy cannot be written");
        }
    }
    // A separate set is handed to the worker, so downloads that start or end during trimming leave
    // it unchanged.
    QSet<QString> spared = m_downloading;
    spared.insert(name);
    QFuture<void> trimming = QtConcurrent::run(trim, m_directory, m_sizeLimit, spared);
    co_await trimming;
    co_return path;
}

void CaptureCache::remove(const CaptureItem& item) const {
    QFile::remove(filePath(item));
}

void CaptureCache::clear() const {
    QDir(m_directory).removeRecursively();
}
