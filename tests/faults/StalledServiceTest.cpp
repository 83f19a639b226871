#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QElapsedTimer>
#include <QTimer>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "notes/NoteService.h"
#include "support/Await.h"
#include "support/FakeServiceBackend.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::ScriptedResponse;

// The longest time the event loop did not turn while it ran: a timer that should fire every few
// milliseconds notes the longest gap between two of its ticks.
class Watchdog {
public:
    Watchdog() {
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_tick.start();
    }
    qint64 longestStallMs() const { return m_longest; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

TEST(StalledService, ARequestToAServiceThatNeverAnswersEndsWithItsTimeOutAndNothingStalls) {
    FakeServiceBackend backend;
    // Takes the request and never answers it.
    backend.server.respond(ScriptedResponse{200, "{}", "application/json", 10min});
    ApiClient::shared().setTransferTimeout(1500ms);
    Watchdog watchdog;
    await(NoteService::shared().loadNotes(), 20s);
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("Failed to load notes"));
    EXPECT_EQ(backend.server.requests().size(), 1);
    std::printf("longest stall of the event loop: %lld ms\n",
                static_cast<long long>(watchdog.longestStallMs()));
    // Generous: the figure itself is the benchmark's; this catches a wait that blocks.
    EXPECT_LT(watchdog.longestStallMs(), 500);
}

}  // namespace
