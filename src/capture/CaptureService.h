#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "capture/CaptureCache.h"
#include "core/WireRecords.h"

class ScreenRecorder;

// Screenshots and screen recordings: taking them, uploading them as captures (with an automatic
// share link when the preference allows), and the library of recent captures with its local
// cache. Never throws to callers: every failure becomes the fixed status text in
// `AppState::statusMessage`. Each operation returns a task that ends when all its work is done;
// callers that do not care simply drop it.
class CaptureService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    static inline const QString kScreenshot = QStringLiteral("screenshot");
    static inline const QString kRecording = QStringLiteral("recording");

    static CaptureService& shared();

    // Screenshots through the screenshot tool: an area to the clipboard, then uploaded; the
    // whole desktop or one window to a temporary file, then uploaded.
    QCoro::Task<void> captureScreenshot();
    QCoro::Task<void> captureFullScreen();
    QCoro::Task<void> captureWindow();

    // Uploads the PNG on the clipboard; nothing when there is none.
    QCoro::Task<void> uploadFromClipboard();
    // Uploads a capture file and removes it once the service has accepted it. A missing file
    // does nothing (a cancelled window capture ends this way).
    QCoro::Task<void> uploadFile(QString path, QString captureType);

    // Absent preference: on.
    static bool isAutoShareEnabled();
    // Any failure is ignored: the link is a convenience, the upload already succeeded.
    QCoro::Task<void> createShareLink(QString captureId);

    // The local date and time as "yyyy-MM-dd_HH-mm-ss".
    static QString dateString();
    // Temporary folder + "quillnest_" + upper-case UUID + "." + extension.
    static QString temporaryCapturePath(const QString& extension);
    // The name a file capture is uploaded under: type + "_" + date + ".mp4" or ".png".
    static QString uploadFileName(const QString& captureType);

    // Recording of the first screen into a temporary movie, uploaded when it stops.
    bool isRecording() const { return m_state == RecordingState::recording; }
    // Does nothing unless idle. Ends when the recording runs or has failed to start.
    QCoro::Task<void> startRecording();
    // Does nothing unless recording. Ends after the movie's upload.
    QCoro::Task<void> stopRecording();
    // The movie file of the last started recording.
    const std::optional<QString>& recordingPath() const { return m_recordingPath; }

    // The capture library.
    QCoro::Task<void> loadRecentCaptures(int limit);
    QCoro::Task<void> deleteCapture(QString id);
    // One delete after another; the captures whose delete failed stay listed.
    QCoro::Task<void> deleteAllCaptures();

    const QString& captureCacheDirectory() const { return m_cache.directory(); }
    QUrl localURL(const CaptureItem& item) const;
    // Throws on any failure (see CaptureCache).
    QCoro::Task<QUrl> ensureLocalFile(CaptureItem item);
    // Opens images and videos only, in the desktop's default application.
    QCoro::Task<void> openPreview(CaptureItem item);
    QCoro::Task<void> copyCapture(CaptureItem item);
    QCoro::Task<void> saveCaptureAs(CaptureItem item);

    // Whether a local file is a picture or a movie: by its name, and its content is not
    // recognisably something else.
    static bool isPreviewable(const QString& path);

Q_SIGNALS:
    void isRecordingChanged();
    // Internal: the recorder's answer to a start or a stop has been handled.
    void recorderReported();

private:
    enum class RecordingState { idle, starting, recording, finishing };

    CaptureService();

    QCoro::Task<void> captureToFile(QStringList arguments, QString path);
    QCoro::Task<bool> uploadCapture(QByteArray bytes, QString filename, QString mimeType,
                                    QString captureType);
    void setRecordingState(RecordingState state);
    ScreenRecorder& recorder();
    void onRecorderStarted();
    void onRecorderFailed(const QString& description);
    void onRecorderFinished();

    CaptureCache m_cache;
    RecordingState m_state = RecordingState::idle;
    std::optional<QString> m_recordingPath;
    QPointer<ScreenRecorder> m_connectedRecorder;
};
