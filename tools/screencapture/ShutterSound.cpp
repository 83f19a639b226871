#include "ShutterSound.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <canberra.h>

namespace screencapture {

namespace {

// The shutter is a fraction of a second; a sound server that is slower is not waited for.
constexpr auto kLongestWait = std::chrono::seconds(2);

}  // namespace

struct CanberraShutterSound::State {
    ca_context* context = nullptr;
    std::mutex mutex;
    std::condition_variable played;
    bool playing = false;
};

CanberraShutterSound::CanberraShutterSound() : m_state(new State) {
    if (ca_context_create(&m_state->context) != CA_SUCCESS) {
        m_state->context = nullptr;
        return;
    }
    // The desktop's sound server (PulseAudio, or PipeWire's stand-in for it) only: straight to
    // ALSA, a machine without a sound card has the library print errors on our error output.
    ca_context_set_driver(m_state->context, "pulse");
}

CanberraShutterSound::~CanberraShutterSound() {
    if (m_state->context) {
        ca_context_destroy(m_state->context);
    }
    delete m_state;
}

void CanberraShutterSound::play() {
    if (!m_state->context) {
        return;
    }
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS) {
        return;
    }
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, "camera-shutter");
    ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, "Screenshot taken");
    {
        std::lock_guard lock(m_state->mutex);
        m_state->playing = true;
    }
    const auto done = [](ca_context*, uint32_t, int, void* user) {
        auto* state = static_cast<State*>(user);
        std::lock_guard lock(state->mutex);
        state->playing = false;
        state->played.notify_all();
    };
    if (ca_context_play_full(m_state->context, 1, properties, done, m_state) != CA_SUCCESS) {
        std::lock_guard lock(m_state->mutex);
        m_state->playing = false;
    }
    ca_proplist_destroy(properties);
}

void CanberraShutterSound::finish() {
    std::unique_lock lock(m_state->mutex);
    m_state->played.wait_for(lock, kLongestWait, [this] { return !m_state->playing; });
}

}  // namespace screencapture
