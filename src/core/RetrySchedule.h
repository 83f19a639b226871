#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// The waits between automatic tries of something that failed because the service could not be
// reached: short at first, then settling on the last one, so a blip is bridged quickly and a
// long outage costs little.
class RetrySchedule {
public:
    using Delays = std::vector<std::chrono::milliseconds>;

    static Delays defaultDelays() {
        using namespace std::chrono_literals;
        return {5s, 30s, 2min, 5min};
    }

    explicit RetrySchedule(Delays delays = defaultDelays()) : m_delays(std::move(delays)) {}

    // The wait before the next try; each call moves one step on.
    std::chrono::milliseconds next() {
        const std::chrono::milliseconds delay = m_delays.at(std::min(m_step, m_delays.size() - 1));
        ++m_step;
        return delay;
    }

    // After a success: the next failure starts from the shortest wait again.
    void reset() { m_step = 0; }

    // Tests shorten the waits; the program always uses the default ones.
    void setDelays(Delays delays) {
        m_delays = std::move(delays);
        m_step = 0;
    }

private:
    Delays m_delays;
    std::size_t m_step = 0;
};
