#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

// What every recording is made of: 1920×1080 H.264 at a constant 30 frames a second.
namespace recording {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr AVRational kTimeBase{1, 90000};
constexpr int64_t kFrameDuration = kTimeBase.den / kFramesPerSecond;

class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One picture of the screen as its source delivers it, valid until the source's next call.
struct RawFrame {
    const uint8_t* data = nullptr;
    int stride = 0;  // bytes from one line to the next
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    int64_t pts = 0;  // in kTimeBase, counted from the first frame
};

// Where the pictures of a recording come from (the X server, a screen-cast stream).
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Returns once there is a first picture to record. Throws RecordingError when none comes in
    // time or `stopRequested` is set first.
    virtual void awaitFirstPicture(const std::atomic<bool>& stopRequested) {
        (void)stopRequested;  // a grabber has a picture at once
    }

    // Blocks until the next frame is due; nothing when the source has ended, which ends the
    // recording as a stop does. Throws RecordingError when it breaks off.
    virtual std::optional<RawFrame> next() = 0;
};

}  // namespace recording
