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

    // An area to the clipboard, then uploaded; the whole desktop or one window to a temporary
    // file, then uploaded.
    QCoro::Task<void> captureScreenshot() { return m_screenshots.captureArea(); }
    QCoro::Task<void> captureFullScreen() { return m_screenshots.captureFullScreen(); }
    QCoro::Task<void> captureWindow() { return m_screenshots.captureWindow(); }

    QCoro::Task<void> uploadFile(QString path, QString captureType) {
        return m_uploader.uploadFile(std::move(path), std::move(captureType));
    }

    bool isRecording() const { return m_recording.isRecording(); }
    QCoro::Task<void> startRecording() { return m_recording.start(); }
    QCoro::Task<void> stopRecording() { return m_recording.stop(); }
    const std::optional<QString>& recordingPath() const { return m_recording.path(); }

    // Before the program quits: a recording is stopped and its movie closed and kept, unsent;
    // uploads under way get a few seconds to arrive.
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

private:
    CaptureService();

    CaptureUploader m_uploader;
    ScreenshotCapture m_screenshots{m_uploader};
    ScreenRecording m_recording{m_uploader};
    CaptureLibrary m_library;
};
