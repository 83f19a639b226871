#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/recorder/FrameSource.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;

namespace recording {

// The pictures of a screen-cast stream (a PipeWire node reached through the remote a portal
// opened), at a constant 30 frames a second: a stream sends a picture only when the screen
// changes, so the last one is repeated until the next arrives. PipeWire runs on a thread of
// its own; next() paces the frames.
class PipeWireFrames final : public FrameSource {
public:
    // Takes `remoteFd` over. Throws RecordingError when the stream cannot be set up.
    PipeWireFrames(int remoteFd, uint32_t node);
    ~PipeWireFrames() override;
    PipeWireFrames(const PipeWireFrames&) = delete;
    PipeWireFrames& operator=(const PipeWireFrames&) = delete;

    void awaitFirstPicture(const std::atomic<bool>& stopRequested) override;
    std::optional<RawFrame> next() override;

    // PipeWire's callbacks; not for others.
    struct Callbacks;

private:
    struct Picture {
        std::vector<uint8_t> bytes;  // lines of width × 4 bytes, without padding
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int width = 0;
        int height = 0;
    };

    void takePicture(const uint8_t* data, int stride, size_t size);
    void setFormat(AVPixelFormat format, int width, int height);
    void end(std::string error);
    void release();

    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_registry* m_registry = nullptr;
    pw_stream* m_stream = nullptr;
    struct Hooks;
    Hooks* m_hooks = nullptr;
    uint32_t m_node;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The negotiated picture, and the newest complete one, from PipeWire's thread.
    Picture m_format;
    Picture m_latest;
    bool m_fresh = false;
    bool m_ended = false;
    std::string m_error;

    Picture m_spare;  // PipeWire's thread copies into this, then swaps it with m_latest
    Picture m_shown;  // the one next() handed out, kept for repeating
    std::chrono::steady_clock::time_point m_start;
    int64_t m_index = 0;
};

}  // namespace recording
