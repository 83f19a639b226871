#pragma once

#include <algorithm>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace testing_support {

// The longest time the event loop of the thread it lives on did not turn while it was
// watched: a timer due every 5 ms notes the longest gap between two of its ticks (a loop that
// never stalls shows about 5 ms). Shared by the fault tests and the benchmark drivers (bench/),
// so that both measure a stall the same way. Header-only; needs nothing but Qt Core.
class StallWatch {
public:
    static constexpr int kTickMs = 5;

    // Watches from construction on.
    StallWatch() {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMs);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
        restart();
    }

    // Forgets what was seen and watches from now on.
    void restart() {
        m_longestNs = 0;
        m_longestEndedAtNs = 0;
        m_since.start();
        m_lastTick.start();
        m_tick.start();
    }

    // The longest gap so far, in milliseconds, the one still running included: a stall that
    // lasts until this is asked counts too.
    double longestMs() const {
        return static_cast<double>(std::max(m_longestNs, m_lastTick.nsecsElapsed())) / 1e6;
    }

    // When the longest gap ended, in milliseconds since the watch (re)started: where to look.
    double longestEndedAtMs() const { return static_cast<double>(m_longestEndedAtNs) / 1e6; }

private:
    void note() {
        const qint64 gap = m_lastTick.nsecsElapsed();
        m_lastTick.start();
        if (gap > m_longestNs) {
            m_longestNs = gap;
            m_longestEndedAtNs = m_since.nsecsElapsed();
        }
    }

    QTimer m_tick;
    QElapsedTimer m_since;
    QElapsedTimer m_lastTick;
    qint64 m_longestNs = 0;
    qint64 m_longestEndedAtNs = 0;
};

}  // namespace testing_support
