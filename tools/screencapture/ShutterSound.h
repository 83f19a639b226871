#pragma once

namespace screencapture {

// The sound of a picture being taken: the desktop sound theme's "camera-shutter".
class ShutterSound {
public:
    virtual ~ShutterSound() = default;
    // Starts the sound; returns at once.
    virtual void play() = 0;
    // Waits, briefly, until the sound has played, so that ending the program does not cut it.
    virtual void finish() = 0;
};

// Through libcanberra (the sound theme, the desktop's sound server). Without a sound device
// nothing is heard and nothing fails.
class CanberraShutterSound final : public ShutterSound {
public:
    CanberraShutterSound();
    ~CanberraShutterSound() override;
    CanberraShutterSound(const CanberraShutterSound&) = delete;
    CanberraShutterSound& operator=(const CanberraShutterSound&) = delete;

    void play() override;
    void finish() override;

private:
    struct State;
    State* m_state;
};

}  // namespace screencapture
