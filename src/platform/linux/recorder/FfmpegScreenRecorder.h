#pragma once

#include <atomic>
#include <thread>

#include <QRect>

#include "platform/ScreenRecorder.h"

// Records with FFmpeg: x11grab of the first screen → swscale → libx264 → fragmented MP4.
// Grabbing, converting, encoding and writing run on one worker thread, a frame at a time.
class FfmpegScreenRecorder final : public ScreenRecorder {
    Q_OBJECT

public:
    // `displayName` is the X display to film; empty means the one named by $DISPLAY, whose
    // first screen is then taken from Qt when Qt itself runs on X11.
    explicit FfmpegScreenRecorder(QString displayName = {}, QObject* parent = nullptr);
    // Ends a running recording and waits for its file to be closed.
    ~FfmpegScreenRecorder() override;

    void start(const QString& outputPath) override;
    void stop() override;

private:
    struct Job;
    enum class State { Idle, Starting, Recording };

    QRect firstScreenArea() const;
    void record(const Job& job);
    void reportStarted();
    void reportEnd(bool ok, const QString& text);

    QString m_displayName;
    State m_state = State::Idle;
    std::atomic<bool> m_stopRequested{false};
    std::thread m_worker;
};
