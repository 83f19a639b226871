#include <gtest/gtest.h>

#include <cstdio>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "notes/NoteService.h"
#include "support/Await.h"
#include "support/FakeServiceBackend.h"
#include "support/StallWatch.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::ScriptedResponse;
using testing_support::StallWatch;

TEST(StalledService, ARequestToAServiceThatNeverAnswersEndsWithItsTimeOutAndNothingStalls) {
    FakeServiceBackend backend;
    // Takes the request and never answers it.
    backend.server.respond(ScriptedResponse{200, "{}", "application/json", 10min});
    ApiClient::shared().setTransferTimeout(1500ms);
    StallWatch watch;
    await(NoteService::shared().loadNotes(), 20s);
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("Failed to load notes"));
    EXPECT_EQ(backend.server.requests().size(), 1);
    std::printf("longest stall of the event loop: %.1f ms\n", watch.longestMs());
    // Generous: the figure itself is the benchmark's; this catches a wait that blocks.
    EXPECT_LT(watch.longestMs(), 500);
}

}  // namespace
