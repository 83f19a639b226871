/*
 * Tests the recording states of CaptureService by driving the fixture's recorder by hand, so each
 * step from idle through starting and recording to finishing can be checked in turn. SetUp routes
 * the upload endpoint to a 201 reply describing recording capture r1, so a stop that reaches the
 * network succeeds unless a test routes that path again. Each test calls startRecording or
 * stopRecording, which return awaitable tasks, reports the recorder's progress with reportStarted,
 * reportFinished or reportFailed, and only then awaits those tasks. Outcomes are read from the
 * recorder's starts list and stops count, the recorded requests, the status messages and the
 * outbox.
 */
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "CaptureFixture.h"

namespace capture_testing {
namespace {

using testing_support::waitUntil;

class RecordingStateTest : public CaptureFixture {
protected:
    // Tests that need a failing upload route the same path again, and that reply takes over from
    // this one, as AFailedUploadKeepsTheMovie relies on.
    void SetUp() override {
        CaptureFixture::SetUp();
        backend.server.route(
            "POST", QStringLiteral("/captures/upload"),
            FakeServiceBackend::ok(
                captureJson(QStringLiteral("r1"), QStringLiteral("m.mp4"),
                            QStringLiteral("video/mp4"), QStringLiteral("recording")),
                201));
    }

    // Starts and lets the recorder report that it runs.
    void startRunning() {
        // The task is taken first, then the recorder confirms, then the task is awaited: the same
        // order a real start goes through.
        auto starting = service.startRecording();
        recorder->reportStarted();
        await(std::move(starting));
        ASSERT_TRUE(service.isRecording());
    }

    // Path given to the most recent start; QList::value(-1) returns an empty string when no start
    // has happened yet.
    QString moviePath() const { return recorder->starts.value(recorder->starts.size() - 1); }

    // The one capture waiting in the outbox, as its file's bytes.
    QByteArray waitingMovie() {
        // Exactly one item is expected; when none waits, an empty array is returned after the
        // failed expectation instead of indexing an empty list.
        const QList<CaptureOutbox::Item> waiting = service.uploader().outbox().items();
        EXPECT_EQ(waiting.size(), 1);
        return waiting.isEmpty() ? QByteArray() : readFile(waiting[0].path);
    }
};

// A second start while the first is still starting does not restart the recorder or emit a second
// change: starts stays at 1, and the spy sees one change once both tasks finish.
TEST_F(RecordingStateTest, StartGoesThroughStartingToRecordingOnceAndIgnoresRepeats) {
    QSignalSpy changes(&service, &CaptureService::isRecordingChanged);
    auto first = service.startRecording();
    // Issued before reportStarted, so the service is still in its starting state.
    auto second = service.startRecording();  // while starting
    EXPECT_FALSE(service.isRecording());
    ASSERT_EQ(recorder->starts.size(), 1);
    // The movie is named inside the outbox's default directory with an .mp4 suffix, and
    // recordingPath already reports it before the recorder confirms.
    EXPECT_TRUE(moviePath().startsWith(CaptureOutbox::defaultDirectory() + QStringLiteral("/")));
    EXPECT_TRUE(moviePath().endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(service.recordingPath(), moviePath());

    recorder->reportStarted();
    await(std::move(first));
    await(std::move(second));
    EXPECT_TRUE(service.isRecording());
    // Only the move into recording emits isRecordingChanged; the repeated start adds nothing.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(status(), QStringLiteral("Recording..."));

    // A start during recording returns without touching the recorder: still one start and no stop.
    await(service.startRecording());  // while recording
    EXPECT_EQ(recorder->starts.size(), 1);
    EXPECT_EQ(recorder->stops, 0);
}

TEST_F(RecordingStateTest, StopWhenIdleDoesNothing) {
    // With nothing running, a stop neither calls the recorder nor posts any status.
    await(service.stopRecording());
    EXPECT_EQ(recorder->stops, 0);
    EXPECT_TRUE(statuses.isEmpty());
}

// Stopping turns isRecording off at once and sets the uploading status, but the file is read and
// sent only after reportFinished; after a successful upload the file is deleted and the returned
// capture r1 becomes the first recent capture.
TEST_F(RecordingStateTest, StopUploadsOnlyAfterTheRecorderClosedTheFileThenRemovesIt) {
    startRunning();
    auto stopping = service.stopRecording();
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(status(), QStringLiteral("Uploading recording..."));

    // The recorder is still writing: nothing may be read or sent yet.
    writeFile(moviePath(), "movie bytes");
    // Runs pending events so that any early read or request would already have happened before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.server.requests().isEmpty());
    // The start is dropped while the stop is still pending, so starts stays at 1.
    await(service.startRecording());  // the recorder is not idle yet
    EXPECT_EQ(recorder->starts.size(), 1);

    recorder->reportFinished();
    await(std::move(stopping));
    ASSERT_EQ(backend.targets().value(0), "POST /captures/upload");
    // Form parts in order: the file's bytes with the video/mp4 type, then the capture type
    // "recording".
    const auto parts = backend.formParts(0);
    EXPECT_EQ(parts[0].data, "movie bytes");
    EXPECT_EQ(parts[0].contentType, "video/mp4");
    EXPECT_EQ(parts[1].data, "recording");
    EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
    EXPECT_FALSE(QFileInfo::exists(moviePath()));
    EXPECT_EQ(AppState::shared().recentCaptures().value(0).id, QStringLiteral("r1"));
}

// With the upload answering 500, the closed movie stays in the outbox with its bytes intact and
// the status says it will be sent later.
TEST_F(RecordingStateTest, AFailedUploadKeepsTheMovie) {
    backend.server.route("POST", QStringLiteral("/captures/upload"),
                         FakeServiceBackend::failure(500));
    startRunning();
    auto stopping = service.stopRecording();
    writeFile(moviePath(), "movie bytes");
    recorder->reportFinished();
    await(std::move(stopping));
    EXPECT_EQ(status(), QStringLiteral("Upload failed — the capture is kept and will upload when "
                                       "Quillnest is reachable"));
    EXPECT_EQ(waitingMovie(), "movie bytes");
}

// The recorder finishes without any file having been written: the service posts a failure naming
// the path and sends nothing.
TEST_F(RecordingStateTest, AMovieThatWasNeverWrittenEndsAsAFailureWithoutUpload) {
    startRunning();
    auto stopping = service.stopRecording();
    recorder->reportFinished();
    await(std::move(stopping));
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(status(), QStringLiteral("Recording failed: cannot create ") + moviePath());
}

// A stop issued during starting is held: no stop reaches the recorder before reportStarted; after
// it, exactly one stop is sent and the normal upload follows.
TEST_F(RecordingStateTest, AStopWhileStartingStopsTheRecordingOnceItRuns) {
    auto starting = service.startRecording();
    auto stopping = service.stopRecording();
    EXPECT_EQ(recorder->stops, 0);
    recorder->reportStarted();
    await(std::move(starting));
    // Polled, since the held stop may reach the recorder only after the start task has completed.
    ASSERT_TRUE(waitUntil([&] { return recorder->stops == 1; }));
    writeFile(moviePath(), "a short movie");
    recorder->reportFinished();
    await(std::move(stopping));
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(backend.targets().value(0), "POST /captures/upload");

    // A start that fails ends a waiting stop without a second report.
    auto failing = service.startRecording();
    auto stoppingAgain = service.stopRecording();
    // The failure ends both the starting task and the waiting stop; stops stays at 1 from the
    // first round, since a start that failed has nothing to stop.
    recorder->reportFailed(QStringLiteral("no display"));
    await(std::move(failing));
    await(std::move(stoppingAgain));
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(status(), QStringLiteral("Recording failed: no display"));
}

// A failed start leaves the service idle with the reason in the status, and the next start is
// accepted with a different movie path.
TEST_F(RecordingStateTest, AFailedStartReportsTheReasonAndAllowsANewStart) {
    auto starting = service.startRecording();
    recorder->reportFailed(QStringLiteral("cannot connect to the X display :9"));
    await(std::move(starting));
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(status(), QStringLiteral("Recording failed: cannot connect to the X display :9"));

    startRunning();
    EXPECT_EQ(recorder->starts.size(), 2);
    EXPECT_NE(recorder->starts[0], recorder->starts[1]);
}

// A failure reported during recording returns the service to idle without a stop call; the partial
// file is still uploaded and then deleted.
TEST_F(RecordingStateTest, ARecordingThatBreaksOffEndsIdleAndWhatItRecordedIsSent) {
    startRunning();
    writeFile(moviePath(), "partial movie");
    recorder->reportFailed(QStringLiteral("the disk is full"));
    ASSERT_TRUE(waitUntil([&] { return !service.isRecording(); }));
    // The status that directly follows "Recording..." must be the failure, so no other status
    // comes between them.
    EXPECT_EQ(statuses.value(statuses.indexOf(QStringLiteral("Recording...")) + 1),
              QStringLiteral("Recording failed: the disk is full"));
    // A stop after the breakdown leaves the recorder alone, since the service is already idle.
    await(service.stopRecording());
    EXPECT_EQ(recorder->stops, 0);
    // The upload of the partial file runs on its own, so the test polls for the success status.
    ASSERT_TRUE(waitUntil([&] { return status() == QStringLiteral("Recording uploaded!"); }));
    EXPECT_EQ(backend.formParts(0).value(0).data, "partial movie");
    EXPECT_FALSE(QFileInfo::exists(moviePath()));
}

// A failure reported while finishing counts as the end of the recording: the bytes written so far
// are uploaded and the status reports success.
TEST_F(RecordingStateTest, AFailureWhileFinishingStillUploadsWhatWasRecorded) {
    startRunning();
    auto stopping = service.stopRecording();
    writeFile(moviePath(), "movie up to the failure");
    recorder->reportFailed(QStringLiteral("the disk is full"));
    await(std::move(stopping));
    EXPECT_EQ(backend.targets().value(0), "POST /captures/upload");
    EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
}

// finishBeforeQuit stops the recorder but leaves the closed movie in the outbox instead of sending
// it; called again while an upload is under way, it completes only after that upload has arrived.
TEST_F(RecordingStateTest, BeforeAQuitTheMovieIsClosedAndKeptAndUploadsGetToArrive) {
    startRunning();
    auto finishing = service.finishBeforeQuit();
    EXPECT_EQ(recorder->stops, 1);
    writeFile(moviePath(), "the whole movie");
    recorder->reportFinished();
    await(std::move(finishing));
    EXPECT_FALSE(service.isRecording());
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_EQ(waitingMovie(), "the whole movie");

    // An upload under way is waited for.
    ScriptedResponse slow = FakeServiceBackend::ok(
        captureJson(QStringLiteral("r2"), QStringLiteral("m.mp4"), QStringLiteral("video/mp4"),
                    QStringLiteral("recording")),
        201);
    // The 300 ms delay keeps the upload in flight while finishBeforeQuit is awaited, so the checks
    // after it show the quit waited for the request.
    slow.delay = std::chrono::milliseconds(300);
    backend.server.route("POST", QStringLiteral("/captures/upload"), slow);
    // Sends the movie kept above; this task is awaited last, after the quit has already waited for
    // its upload.
    auto uploading = service.sendWaiting();
    await(service.finishBeforeQuit());
    EXPECT_EQ(backend.targets().value(0), "POST /captures/upload");
    EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
    await(std::move(uploading));
}

}  // namespace
}  // namespace capture_testing
