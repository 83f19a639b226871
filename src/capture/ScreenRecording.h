#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class CaptureUploader;
class ScreenRecorder;

// A recording of the first screen into a temporary movie, uploaded when it stops: idle →
// starting → recording → finishing → idle, driven by the recorder's reports.
class ScreenRecording : public QObject {
    Q_OBJECT

public:
    explicit ScreenRecording(CaptureUploader& uploader, QObject* parent = nullptr);

    bool isRecording() const { return m_state == State::recording; }
    // Does nothing unless idle. Ends when the recording runs or has failed to start.
    QCoro::Task<void> start();
    // Does nothing unless recording. Ends after the movie's upload.
    QCoro::Task<void> stop();
    // The movie file of the last started recording.
    const std::optional<QString>& path() const { return m_path; }

Q_SIGNALS:
    void isRecordingChanged();
    // Internal: the recorder's answer to a start or a stop has been handled.
    void recorderReported();

private:
    enum class State { idle, starting, recording, finishing };

    void setState(State state);
    ScreenRecorder& recorder();
    void onRecorderStarted();
    void onRecorderFailed(const QString& description);
    void onRecorderFinished();

    CaptureUploader& m_uploader;
    State m_state = State::idle;
    std::optional<QString> m_path;
    QPointer<ScreenRecorder> m_connectedRecorder;
};
