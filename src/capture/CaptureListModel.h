#pragma once

#include <QImage>
#include <QSet>

#include "core/WireRecords.h"
#include "ui/ImageLoading.h"
#include "ui/RecordListModel.h"

// The recent captures of `AppState` as rows, with the thumbnails of image captures loaded on
// demand through the local capture cache, decoded off the UI thread and kept within a bound.
class CaptureListModel : public RecordListModel<CaptureItem> {
public:
    // Largest thumbnail kept in memory; cards draw it scaled down.
    static constexpr QSize kThumbnailSize{480, 248};

    explicit CaptureListModel(QObject* parent = nullptr);

    const CaptureItem& capture(int row) const { return at(row); }
    // A null image until loaded (and for ever for captures that are not images).
    QImage thumbnail(int row) const;

    // Loads the thumbnail of an image capture once; other captures are never downloaded here.
    void requestThumbnail(int row);

    // Takes the captures of AppState again.
    void reload();

private:
    ImageCache m_thumbnails;
    // Being loaded, or failed to load.
    QSet<QString> m_requested;
};
