#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include <QRect>

#include "platform/ScreenRecorder.h"

// Records with FFmpeg: the pictures of the first X screen (x11grab) or of a screen-cast stream
// (PipeWire) → swscale → libx264 → fragmented MP4. Grabbing and converting run on a worker
// thread, encoding and writing on another.
class FfmpegScreenRecorder final : public ScreenRecorder {
    Q_OBJECT

public:
    // `displayName` is the X display to film; empty means the one named by $DISPLAY, whose
    // first screen is then taken from Qt when Qt itself runs on X11.
    explicit FfmpegScreenRecorder(QString displayName = {}, QObject* parent = nullptr);
    // Records the screen-cast stream `node` of the PipeWire remote `pipeWireFd` (which it takes
    // over), once.
    FfmpegScreenRecorder(int pipeWireFd, uint32_t node, QObject* parent = nullptr);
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
    int m_streamFd = -1;
    std::optional<uint32_t> m_streamNode;
    State m_state = State::Idle;
    std::atomic<bool> m_stopRequested{false};
    std::thread m_worker;
};
