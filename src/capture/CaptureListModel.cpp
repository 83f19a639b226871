/*
 * Fills the rows from AppState's recent captures and loads thumbnails on request. requestThumbnail
 * marks an image capture's id as requested, loads it from the capture service's local copy, stores
 * the decoded image in m_thumbnails and signals dataChanged for every row with that id. reload
 * replaces the rows and drops the thumbnails and requested ids of captures no longer listed.
 */
#include "capture/CaptureListModel.h"

#include <QCoroTask>

#include "capture/CaptureService.h"
#include "core/AppState.h"
#include "ui/ImageLoading.h"

namespace {

bool isImage(const CaptureItem& item) {
    return item.mimeType.startsWith(QLatin1String("image/"));
}

// Any failure leaves the placeholder: a thumbnail is decoration, not worth a message.
QCoro::Task<QImage> loadThumbnail(CaptureItem item) {
    try {
        // This may download the capture; only the two failure types caught below become a null
        // image, and anything else propagates.
        const QUrl file = co_await CaptureService::shared().ensureLocalFile(std::move(item));
        co_return co_await ImageLoading::load(file.toLocalFile(), CaptureListModel::kThumbnailSize,
                                              Qt::KeepAspectRatioByExpanding);
    } catch (const ApiFailure&) {
    } catch (const CaptureCacheError&) {
    }
    co_return QImage();
}

}  // namespace

CaptureListModel::CaptureListModel(QObject* parent) : RecordListModel<CaptureItem>(parent) {
    setRecords(AppState::shared().recentCaptures());
}

QImage CaptureListModel::thumbnail(int row) const {
    return m_thumbnails.find(at(row).id);
}

void CaptureListModel::requestThumbnail(int row) {
    const CaptureItem& item = at(row);
    // Non-images never reach the download, and an id already requested (loading or failed) is not
    // asked twice.
    if (!isImage(item) || m_requested.contains(item.id)) {
        return;
    }
    m_requested.insert(item.id);
    QCoro::connect(loadThumbnail(item), this, [this, id = item.id](QImage image) {
        // reload removes ids that are no longer listed from m_requested, so a result arriving
        // after its capture left the list is dropped here instead of filling the cache.
        if (image.isNull() || !m_requested.contains(id)) {
            return;  // a failure stays asked: it is not tried again on every paint
        }
        // Asked again should the cache let it go.
        m_requested.remove(id);
        m_thumbnails.insert(id, image);
        // Every row with this id is refreshed, not just the one that asked.
        for (int shown = 0; shown < rowCount(); ++shown) {
            if (at(shown).id == id) {
                Q_EMIT dataChanged(index(shown), index(shown));
            }
        }
    });
}

void CaptureListModel::reload() {
    setRecords(AppState::shared().recentCaptures());
    QSet<QString> present;
    for (const CaptureItem& item : records()) {
        present.insert(item.id);
    }
    m_thumbnails.keepOnly(present);
    // A capture that returns later is requested afresh, failures included.
    m_requested.removeIf([&](const QString& id) { return !present.contains(id); });
}
