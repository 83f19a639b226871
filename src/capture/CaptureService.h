#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "capture/CaptureLibrary.h"
#include "capture/CaptureUploader.h"
#include "capture/ScreenRecording.h"
#include "capture/ScreenshotCapture.h"
#include "core/WireRecords.h"

// Screenshots and screen recordings, uploaded as captures, and the library of recent captures:
// what the pages and the program's actions call. The work is done by its pieces (screenshots,
// recording, the uploader, the library). Never throws to callers: every failure becomes the
// fixed status text in `AppState::statusMessage`. Each operation returns a task that ends when
// all its work is done; callers that do not care simply drop it.
class CaptureService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    static CaptureService& shared();

    // An area to the clipboard, the whole desktop or one window to a file; each is kept in the
    // outbox, then uploaded.
    QCoro::Task<void> captureScreenshot() { return m_screenshots.captureArea(); }
    QCoro::Task<void> captureFullScreen() { return m_screenshots.captureFullScreen(); }
    QCoro::Task<void> captureWindow() { return m_screenshots.captureWindow(); }

    QCoro::Task<void> uploadFile(QString path, QString captureType) {
        return m_uploader.uploadFile(std::move(path), std::move(captureType));
    }

    // The captures kept until the service has them (see CaptureUploader).
    const QList<CaptureOutbox::Item>& waitingCaptures() const { return m_uploader.waiting(); }
    CaptureUploader::Stage stageOf(const CaptureOutbox::Item& item) const {
        return m_uploader.stageOf(item);
    }
    // At start: sends what an earlier run left waiting.
    QCoro::Task<void> resumeUploads() { return m_uploader.resume(); }
    QCoro::Task<void> retryUpload(QString id) { return m_uploader.retryNow(std::move(id)); }
    // After a sign-in: what waited for one.
    QCoro::Task<void> sendWaiting() { return m_uploader.sendWaiting(); }
    void discardWaiting(const QString& id) { m_uploader.discard(id); }
    std::optional<CaptureUploader::Progress> uploadProgress() const {
        return m_uploader.progress();
    }
    void cancelUpload(const QString& id) { m_uploader.cancel(id); }
    QCoro::Task<void> saveWaitingAs(CaptureOutbox::Item item) {
        return CaptureLibrary::saveFileAs(item.path, item.uploadName);
    }
    CaptureUploader& uploader() { return m_uploader; }

    bool isRecording() const { return m_recording.isRecording(); }
    QCoro::Task<void> startRecording() { return m_recording.start(); }
    QCoro::Task<void> stopRecording() { return m_recording.stop(); }
    const std::optional<QString>& recordingPath() const { return m_recording.path(); }

    // Before the program quits: a recording is stopped and its movie closed and kept in the
    // outbox, unsent; uploads under way get a few seconds to arrive.
    QCoro::Task<void> finishBeforeQuit();

    QCoro::Task<void> loadRecentCaptures(int limit) { return m_library.loadRecent(limit); }
    QCoro::Task<void> deleteCapture(QString id) { return m_library.deleteCapture(std::move(id)); }
    QCoro::Task<void> deleteAllCaptures() { return m_library.deleteAll(); }
    const QString& captureCacheDirectory() const { return m_library.cacheDirectory(); }
    void forgetLocalCopies() const { m_library.forgetLocalCopies(); }
    QUrl localURL(const CaptureItem& item) const { return m_library.localURL(item); }
    QCoro::Task<QUrl> ensureLocalFile(CaptureItem item) {
        return m_library.ensureLocalFile(std::move(item));
    }
    QCoro::Task<void> openPreview(CaptureItem item) {
        return m_library.openPreview(std::move(item));
    }
    QCoro::Task<void> copyCapture(CaptureItem item) { return m_library.copy(std::move(item)); }
    QCoro::Task<void> saveCaptureAs(CaptureItem item) { return m_library.saveAs(std::move(item)); }

Q_SIGNALS:
    void isRecordingChanged();
    void waitingCapturesChanged();
    void uploadProgressed();

private:
    CaptureService();

    CaptureUploader m_uploader{CaptureOutbox::defaultDirectory()};
    ScreenshotCapture m_screenshots{m_uploader};
    ScreenRecording m_recording{m_uploader};
    CaptureLibrary m_library;
};
