#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "capture/CaptureCache.h"
#include "core/ServiceRequest.h"
#include "core/WireRecords.h"

// The recent captures (`AppState::recentCaptures`) and what the user does with one: delete it,
// and preview, copy or save it from its local copy. Never throws to callers; failures become
// the fixed status texts.
class CaptureLibrary {
public:
    explicit CaptureLibrary(QString cacheDirectory);

    QCoro::Task<void> loadRecent(int limit);
    QCoro::Task<void> deleteCapture(QString id);
    // One delete after another; the captures whose delete failed stay listed.
    QCoro::Task<void> deleteAll();

    const QString& cacheDirectory() const { return m_cache.directory(); }
    // Removes the local copies of every capture, as a sign-out does.
    void forgetLocalCopies() const { m_cache.clear(); }
    QUrl localURL(const CaptureItem& item) const;
    // Throws what CaptureCache::ensureLocalFile throws.
    QCoro::Task<QUrl> ensureLocalFile(CaptureItem item);
    // Opens images and videos only, in the desktop's default application.
    QCoro::Task<void> openPreview(CaptureItem item);
    QCoro::Task<void> copy(CaptureItem item);
    QCoro::Task<void> saveAs(CaptureItem item);
    // Copies a local capture file to where the user chooses.
    static QCoro::Task<void> saveFileAs(QString path, QString suggestedName);

    // Whether a local file is a picture or a movie: by its name, and its content is not
    // recognisably something else.
    static bool isPreviewable(const QString& path);

private:
    // The local copy's path; nullopt after a failure, with `failureStatus` shown.
    QCoro::Task<std::optional<QString>> localCopy(CaptureItem item, QString failureStatus);

    CaptureCache m_cache;
    LatestRequest m_listLoad;
};
