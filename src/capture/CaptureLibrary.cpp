#include "capture/CaptureLibrary.h"

#include <QImage>
#include <QMimeDatabase>
#include <QSet>
#include <QtConcurrent>

#include <QCoroFuture>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/LocalFile.h"
#include "core/MimeTypes.h"
#include "core/PercentEncoding.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "ui/ImageLoading.h"

namespace {

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

bool isMediaType(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("image/")) ||
           mimeType.startsWith(QLatin1String("video/"));
}

QString capturePath(const QString& id) {
    return QStringLiteral("/captures/") + encodePathSegment(id);
}

}  // namespace

CaptureLibrary::CaptureLibrary(QString cacheDirectory) : m_cache(std::move(cacheDirectory)) {}

QCoro::Task<void> CaptureLibrary::loadRecent(int limit) {
    auto response = co_await m_listLoad.attempt(
        ApiClient::shared().get<QList<CaptureItem>>(QStringLiteral("/captures?limit=") +
                                                    QString::number(limit)),
        QStringLiteral("Failed to load captures"));
    if (response) {
        AppState::shared().setRecentCaptures(
            std::move(response->data).value_or(QList<CaptureItem>{}));
    }
}

QCoro::Task<void> CaptureLibrary::deleteCapture(QString id) {
    const bool deleted =
        co_await ServiceRequest::attempt(ApiClient::shared().deleteResource(capturePath(id)),
                                         QStringLiteral("Failed to delete capture"));
    if (!deleted) {
        co_return;
    }
    for (const CaptureItem& item : AppState::shared().recentCaptures()) {
        if (item.id == id) {
            m_cache.remove(item);
        }
    }
    AppState::shared().editRecentCaptures([&](QList<CaptureItem>& list) {
        list.removeIf([&](const CaptureItem& item) { return item.id == id; });
    });
    setStatus(QStringLiteral("Capture deleted"));
}

QCoro::Task<void> CaptureLibrary::deleteAll() {
    const QList<CaptureItem> snapshot = AppState::shared().recentCaptures();
    if (snapshot.isEmpty()) {
        co_return;
    }
    QSet<QString> deleted;
    for (const CaptureItem& item : snapshot) {
        try {
            co_await ApiClient::shared().deleteResource(capturePath(item.id));
            deleted.insert(item.id);
            m_cache.remove(item);
        } catch (const ApiFailure&) {
            // Still on the service, so it stays in the list.
        }
    }
    // Only what was deleted leaves the list: a capture uploaded meanwhile stays.
    AppState::shared().editRecentCaptures([&](QList<CaptureItem>& list) {
        list.removeIf([&](const CaptureItem& item) { return deleted.contains(item.id); });
    });
    if (deleted.size() == snapshot.size()) {
        setStatus(QStringLiteral("All captures deleted"));
    } else {
        setStatus(
            QStringLiteral("Deleted %1 of %2 captures").arg(deleted.size()).arg(snapshot.size()));
    }
}

QUrl CaptureLibrary::localURL(const CaptureItem& item) const {
    return QUrl::fromLocalFile(m_cache.filePath(item));
}

QCoro::Task<QUrl> CaptureLibrary::ensureLocalFile(CaptureItem item) {
    co_return QUrl::fromLocalFile(co_await m_cache.ensureLocalFile(std::move(item)));
}

QCoro::Task<std::optional<QString>> CaptureLibrary::localCopy(CaptureItem item,
                                                              QString failureStatus) {
    try {
        co_return co_await m_cache.ensureLocalFile(std::move(item));
    } catch (const ApiFailure&) {
    } catch (const CaptureCacheError&) {
    }
    setStatus(failureStatus);
    co_return std::nullopt;
}

bool CaptureLibrary::isPreviewable(const QString& path) {
    // The shared MIME database does not know every media signature (fragmented MP4 is one), so
    // unknown content passes; content recognised as anything else (a script, a page) does not.
    const QMimeType byContent = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return isMediaType(MimeTypes::forFileName(path)) &&
           (byContent.isDefault() || isMediaType(byContent.name()));
}

QCoro::Task<void> CaptureLibrary::openPreview(CaptureItem item) {
    const QString failed = QStringLiteral("Failed to open preview");
    const std::optional<QString> path = co_await localCopy(std::move(item), failed);
    if (!path) {
        co_return;
    }
    // Only pictures and movies go to the desktop: whatever the service named the file, it must
    // not be run or opened as a document or script.
    if (!isPreviewable(*path)) {
        setStatus(failed);
        co_return;
    }
    Platform::get<DesktopServices>().openUrl(QUrl::fromLocalFile(*path));
}

QCoro::Task<void> CaptureLibrary::copy(CaptureItem item) {
    const bool isImage = item.mimeType.startsWith(QLatin1String("image/"));
    const std::optional<QString> path =
        co_await localCopy(std::move(item), QStringLiteral("Failed to copy capture"));
    if (!path) {
        co_return;
    }
    Pasteboard& pasteboard = Platform::get<Pasteboard>();
    QImage image;
    if (isImage) {
        image = co_await ImageLoading::load(*path);
    }
    if (!image.isNull()) {
        pasteboard.writeImage(image);
    } else {
        pasteboard.writeFileUrl(*path);
    }
    setStatus(QStringLiteral("Copied to clipboard"));
}

QCoro::Task<void> CaptureLibrary::saveAs(CaptureItem item) {
    // The service's name is only a suggestion; sanitised, it cannot point the dialog elsewhere.
    const QString suggestedName = CaptureCache::sanitized(item.filename);
    const std::optional<QString> cached =
        co_await localCopy(std::move(item), QStringLiteral("Failed to save capture"));
    if (cached) {
        co_await saveFileAs(*cached, suggestedName);
    }
}

QCoro::Task<void> CaptureLibrary::saveFileAs(QString path, QString suggestedName) {
    const std::optional<QString> destination =
        co_await Platform::get<FileDialogs>().chooseSaveLocation(suggestedName);
    if (!destination) {
        co_return;
    }
    // A file the user chose to replace stays as it was unless the copy is complete; a large
    // recording is copied off the UI thread.
    QFuture<bool> copying = QtConcurrent::run(&LocalFile::copyAtomically, path, *destination);
    const bool copied = co_await copying;
    setStatus(copied ? QStringLiteral("Saved capture") : QStringLiteral("Failed to save capture"));
}
