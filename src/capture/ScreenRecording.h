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
    // Does nothing when idle or finishing; while starting, stops as soon as the recording runs.
    // Ends after the movie's upload.
    QCoro::Task<void> stop();
    // Stops like stop() and ends once the movie is closed, leaving it where it is, unsent (the
    // program is about to quit). Whether there was a recording to close.
    QCoro::Task<bool> finish();
    // The movie file of the last started recording.
    const std::optional<QString>& path() const { return m_path; }

Q_SIGNALS:
    void isRecordingChanged();
    // Internal: the recorder's answer to a start or a stop has been handled.
    void recorderReported();

private:
    enum class State { idle, starting, recording, finishing };

    void setState(State state);
    // Ends once a start under way has been answered.
    QCoro::Task<void> untilStarted();
    // Uploads the finished movie; says so when it could not be written.
    QCoro::Task<void> upload();
    ScreenRecorder& recorder();
    void onRecorderStarted();
    void onRecorderFailed(const QString& description);
    void onRecorderFinished();

    CaptureUploader& m_uploader;
    State m_state = State::idle;
    std::optional<QString> m_path;
    QPointer<ScreenRecorder> m_connectedRecorder;
};
