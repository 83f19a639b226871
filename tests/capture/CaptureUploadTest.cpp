/*
 * End-to-end tests of the capture service on top of CaptureFixture's fake tool launcher, fake
 * clipboard and fake HTTP backend. Each launcher run records its argument list in launcher->runs.
 * A behaviour lambda plays the screenshot tool: it writes a file, changes the clipboard or returns
 * an exit code, or returns no code when the tool never started. The tests check the tool
 * arguments, the upload form, the share request, the status messages, the recent-captures list and
 * the clipboard. The outbox tests swap in a scripted service that can be down, lose answers or
 * refuse shares, and then follow retries, ordering and cancelling.
 */
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "CaptureFixture.h"
#include "core/ApiClient.h"
#include "core/Preferences.h"

namespace capture_testing {
namespace {

using namespace std::chrono_literals;

// Matches a stamp of the shape yyyy-MM-dd_HH-mm-ss; it is used both anchored alone and inside the
// upload-name patterns.
const QString kDatePattern = QStringLiteral(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})");

class CaptureUploadTest : public CaptureFixture {
protected:
    // By default every run succeeds, and the service accepts uploads through acceptUploads().
    void SetUp() override {
        CaptureFixture::SetUp();
        acceptUploads();
        // The tool writes a PNG wherever it is told to (its last argument).
        launcher->behaviour = [this](const QStringList& arguments) {
            writeFile(arguments.last(), screenshot);
            return std::optional<int>(0);
        };
    }

    // The file the most recent run was told to write, which is the tool's last argument.
    QString temporaryFileOfLastRun() const { return launcher->runs.last().last(); }
    QString incomingPath(const QString& extension) {
        return service.uploader().outbox().incomingPath(extension);
    }
    QList<CaptureOutbox::Item> waiting() { return service.uploader().outbox().items(); }

    // 7×5 pixels, so the image on the clipboard can be matched to this capture by its size.
    QByteArray screenshot = pngBytes(7, 5);
};

TEST_F(CaptureUploadTest, NamesFollowTheNamingTable) {
    // Taken to the minute before calling dateString, so the stamp must reflect the current local
    // time and not a fixed one.
    const QString before =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + kDatePattern + QLatin1Char('$'))
                    .match(CaptureKinds::dateString())
                    .hasMatch());
    EXPECT_TRUE(CaptureKinds::dateString().startsWith(before));

    // Takes are written inside the outbox, never to the temporary folder.
    const QRegularExpression incoming(
        QLatin1Char('^') + QRegularExpression::escape(CaptureOutbox::defaultDirectory()) +
        QStringLiteral("/incoming/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
                       "\\.(png|mp4)$"));
    EXPECT_TRUE(incoming.match(incomingPath(QStringLiteral("png"))).hasMatch())
        << incomingPath(QStringLiteral("png")).toStdString();
    EXPECT_TRUE(incoming.match(incomingPath(QStringLiteral("mp4"))).hasMatch());
    // Each call must make a new UUID, so two takes never share a path.
    EXPECT_NE(incomingPath(QStringLiteral("png")), incomingPath(QStringLiteral("png")));

    // A clip's upload name also ends in .png; only recordings get .mp4.
    const std::pair<QString, QString> uploads[] = {
        {QStringLiteral("screenshot"), QStringLiteral("^screenshot_%1\\.png$")},
        {QStringLiteral("recording"), QStringLiteral("^recording_%1\\.mp4$")},
        {QStringLiteral("clip"), QStringLiteral("^clip_%1\\.png$")},
    };
    for (const auto& [type, pattern] : uploads) {
        EXPECT_TRUE(QRegularExpression(pattern.arg(kDatePattern))
                        .match(CaptureKinds::uploadFileName(type))
                        .hasMatch())
            << type.toStdString();
    }
}

TEST_F(CaptureUploadTest, FullScreenCaptureIsUploadedSharedListedAndItsFileRemoved) {
    // One older entry is seeded, so the new capture must end up at the front and the list length
    // must become 2.
    AppState::shared().setRecentCaptures({captureItem(QStringLiteral("old"))});
    await(service.captureFullScreen());

    ASSERT_EQ(launcher->runs.size(), 1);
    const QStringList arguments = launcher->runs.first();
    // A full-screen run is exactly -x and an output path inside the outbox.
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0], QStringLiteral("-x"));
    EXPECT_TRUE(arguments[1].startsWith(CaptureOutbox::defaultDirectory()));
    EXPECT_TRUE(arguments[1].endsWith(QStringLiteral(".png")));

    // The upload comes first; the share uses the id from the upload answer (c1) and carries the
    // bearer token.
    ASSERT_EQ(backend.targets(), (QList<QByteArray>{"POST /captures/upload", "POST /shares"}));
    const auto parts = backend.formParts(0);
    // The multipart form has exactly two parts: the file, with its upload name and MIME type, and
    // the capture type as text.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, QStringLiteral("file"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^screenshot_%1\\.png$").arg(kDatePattern))
                    .match(parts[0].filename)
                    .hasMatch())
        << parts[0].filename.toStdString();
    EXPECT_EQ(parts[0].contentType, "image/png");
    EXPECT_EQ(parts[0].data, screenshot);
    EXPECT_EQ(parts[1].name, QStringLiteral("captureType"));
    EXPECT_EQ(parts[1].data, "screenshot");
    EXPECT_EQ(backend.jsonBody(1),
              (QJsonObject{{QStringLiteral("captureId"), QStringLiteral("c1")}}));
    EXPECT_EQ(backend.server.requests()[1].header("Authorization"),
              "Bearer " + FakeServiceBackend::token);

    ASSERT_EQ(AppState::shared().recentCaptures().size(), 2);
    EXPECT_EQ(AppState::shared().recentCaptures()[0].id, QStringLiteral("c1"));
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
    // After success the taken file is gone and nothing waits in the outbox.
    EXPECT_FALSE(QFileInfo::exists(arguments[1]));
    EXPECT_TRUE(waiting().isEmpty());
    // The screenshot is on the clipboard, not the share link.
    EXPECT_EQ(pasteboard->content.image.size(), QSize(7, 5));
    EXPECT_FALSE(pasteboard->content.text.has_value());
}

TEST_F(CaptureUploadTest, WindowCaptureAsksForOneWindowAndACancelledOneDoesNothing) {
    await(service.captureWindow());
    ASSERT_EQ(launcher->runs.size(), 1);
    // The window tool is asked for one window (-w) and writes to the single path after -o.
    EXPECT_EQ(launcher->runs[0].mid(0, 2),
              (QStringList{QStringLiteral("-w"), QStringLiteral("-o")}));
    EXPECT_EQ(launcher->runs[0].size(), 3);
    EXPECT_EQ(backend.targets().value(0), "POST /captures/upload");

    backend.server.clearRequests();
    // The status is cleared first, so any message from the failed or unstarted runs below would be
    // visible.
    AppState::shared().setStatusMessage(std::nullopt);
    // Exit code 1 means cancelled, and an empty optional means the tool never started; neither may
    // send a request or set a status.
    for (const std::optional<int> exit : {std::optional<int>(1), std::optional<int>()}) {
        launcher->behaviour = [exit](const QStringList&) { return exit; };
        await(service.captureWindow());
    }
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_FALSE(AppState::shared().statusMessage().has_value());
}

// With the sound off, all three capture kinds pass -x once each. The full-screen run, which
// already uses -x, must not get it twice.
TEST_F(CaptureUploadTest, WithTheCaptureSoundOffTheToolIsToldToBeSilent) {
    Preferences::shared().setValue(Preferences::captureSoundKey, false);
    await(service.captureWindow());
    // From here on runs fail, so the area and full-screen captures are only recorded and not
    // uploaded.
    launcher->behaviour = [](const QStringList&) { return std::optional<int>(1); };
    await(service.captureScreenshot());
    await(service.captureFullScreen());
    ASSERT_EQ(launcher->runs.size(), 3);
    for (const QStringList& run : launcher->runs) {
        EXPECT_EQ(run.count(QStringLiteral("-x")), 1) << run.join(u' ').toStdString();
    }
    // On, only the whole screen is silent.
    Preferences::shared().setValue(Preferences::captureSoundKey, true);
    launcher->runs.clear();
    await(service.captureWindow());
    await(service.captureScreenshot());
    EXPECT_FALSE(launcher->runs[0].contains(QStringLiteral("-x")));
    EXPECT_FALSE(launcher->runs[1].contains(QStringLiteral("-x")));
}

// An empty stored value means the preference is never written, which tests the default.
struct AutoShareCase {
    const char* name;
    std::optional<QVariant> stored;
    bool shares;
};
void PrintTo(const AutoShareCase& c, std::ostream* out) {
    *out << c.name;
}

class AutoShareTest : public CaptureUploadTest,
                      public testing::WithParamInterface<AutoShareCase> {};

TEST_P(AutoShareTest, ShareLinkFollowsThePreference) {
    // The preference is written only when the case supplies a value, so the "absent" case keeps
    // whatever the fixture started with.
    if (GetParam().stored) {
        Preferences::shared().setValue(Preferences::autoShareLinkKey, *GetParam().stored);
    }
    // The preference decides only whether POST /shares is sent; the status message is the same
    // either way.
    EXPECT_EQ(CaptureUploader::isAutoShareEnabled(), GetParam().shares);
    await(service.captureFullScreen());
    EXPECT_EQ(backend.targets().contains("POST /shares"), GetParam().shares);
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
}

INSTANTIATE_TEST_SUITE_P(Preference, AutoShareTest,
                         testing::Values(AutoShareCase{"absent", std::nullopt, true},
                                         AutoShareCase{"on", QVariant(true), true},
                                         AutoShareCase{"off", QVariant(false), false}),
                         CaseName());

// One way an upload can go wrong, with the status it must produce and whether the capture is kept
// and retried.
struct UploadFailureCase {
    const char* name;
    ScriptedResponse answer;
    QString message;
    QString reason;  // why the kept capture failed; empty: not kept
    bool retried;    // by itself, later
};
void PrintTo(const UploadFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// The status for every failure that keeps the capture for an automatic retry.
const QString kKeptForLater = QStringLiteral(
    "Upload failed — the capture is kept and will upload when Quillnest is reachable");

class UploadOutcomeTest : public CaptureUploadTest,
                          public testing::WithParamInterface<UploadFailureCase> {};

TEST_P(UploadOutcomeTest, AFailedCaptureIsKeptAndRetriedUnlessTheServiceRefusedIt) {
    const UploadFailureCase c = GetParam();
    // A 50 ms retry delay lets an automatic retry fall well inside the one-second wait further
    // down.
    service.uploader().setRetryDelays({50ms});
    // A service that never answers is given up on this soon.
    ApiClient::shared().setTransferTimeout(500ms);
    backend.server.route("POST", QStringLiteral("/captures/upload"), c.answer);
    AppState::shared().setRecentCaptures({captureItem(QStringLiteral("old"))});
    await(service.captureFullScreen());

    EXPECT_EQ(status(), c.message);
    // In every case the tool's file is gone from its incoming path: it was moved into the outbox
    // or deleted after success.
    EXPECT_FALSE(QFileInfo::exists(temporaryFileOfLastRun()));
    const QList<CaptureOutbox::Item> kept = waiting();
    // An empty reason marks the without_data case, which counts as uploaded, so nothing is kept.
    ASSERT_EQ(kept.size(), c.reason.isEmpty() ? 0 : 1);
    if (kept.isEmpty()) {
        return;
    }
    EXPECT_EQ(kept[0].failure, c.reason);
    // A failed capture is not added to the recent list; only the seeded "old" entry remains.
    EXPECT_EQ(AppState::shared().recentCaptures().size(), 1);
    EXPECT_EQ(readFile(kept[0].path), screenshot);
    // A kept failure is reported in the failed stage whether or not it will be retried.
    EXPECT_EQ(service.stageOf(kept[0]), CaptureUploader::Stage::failed);

    // Automatic tries go on only where trying again can help; the message is not repeated.
    statuses.clear();
    const qsizetype before = backend.server.requests().size();
    // Returns whether any new request arrived within a second; it is true only for failures where
    // trying again can help.
    EXPECT_EQ(
        testing_support::waitUntil([&] { return backend.server.requests().size() > before; }, 1s),
        c.retried);
    EXPECT_FALSE(statuses.contains(c.message));
}

// Server errors, 429, dropped or silent connections, bodies that cannot be read and 204 are all
// retried. 401, 413 and 400 are kept but stopped until the user acts. A 201 without data counts as
// success.
INSTANTIATE_TEST_SUITE_P(
    Answers, UploadOutcomeTest,
    testing::Values(
        UploadFailureCase{"server_error", FakeServiceBackend::failure(500), kKeptForLater,
                          QStringLiteral("Quillnest answered with an error (HTTP 500)"), true},
        UploadFailureCase{"busy", FakeServiceBackend::failure(429), kKeptForLater,
                          QStringLiteral("Quillnest is busy (HTTP 429)"), true},
        UploadFailureCase{"dropped", droppedConnection(), kKeptForLater,
                          QStringLiteral("Quillnest cannot be reached"), true},
        UploadFailureCase{
            "never_answers",
            ScriptedResponse{201,
                             FakeServiceBackend::ok(captureJson(QStringLiteral("c1")), 201).body,
                             "application/json", 60s},
            kKeptForLater, QStringLiteral("Quillnest did not answer in time"), true},
        UploadFailureCase{
            "closes_after_the_headers",
            ScriptedResponse{201,
                             FakeServiceBackend::ok(captureJson(QStringLiteral("c1")), 201).body,
                             "application/json", 0ms, false, 0},
            kKeptForLater, QStringLiteral("Quillnest cannot be reached"), true},
        UploadFailureCase{"no_content", ScriptedResponse{204, {}}, kKeptForLater,
                          QStringLiteral("Quillnest's answer could not be read (HTTP 204)"), true},
        UploadFailureCase{"malformed_json", ScriptedResponse{201, "{not json"}, kKeptForLater,
                          QStringLiteral("Quillnest's answer could not be read"), true},
        UploadFailureCase{"unauthorised", FakeServiceBackend::failure(401),
                          QStringLiteral("Upload failed: Sign in to upload"),
                          QStringLiteral("Sign in to upload"), false},
        UploadFailureCase{"too_large", FakeServiceBackend::failure(413),
                          QStringLiteral("Upload failed: File too large"),
                          QStringLiteral("File too large"), false},
        UploadFailureCase{"bad_request", FakeServiceBackend::failure(400),
                          QStringLiteral("Upload failed: Quillnest refused the capture (HTTP 400)"),
                          QStringLiteral("Quillnest refused the capture (HTTP 400)"), false},
        UploadFailureCase{"without_data", FakeServiceBackend::ok(QJsonValue::Undefined, 201),
                          QStringLiteral("Screenshot uploaded!"), QString(), false}),
    CaseName());

TEST_F(CaptureUploadTest, AFolderIsNoCaptureAndIsLeftAlone) {
    // Creates a directory where a capture file would be, to check that uploadFile refuses anything
    // that is not a file.
    const QString path = incomingPath(QStringLiteral("png"));
    ASSERT_TRUE(QDir().mkpath(path));
    await(service.uploadFile(path, CaptureKinds::kScreenshot));
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_TRUE(waiting().isEmpty());
    // The directory is neither moved nor deleted, so the test removes it itself.
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();
}

TEST_F(CaptureUploadTest, ARecordingFileGoesUpAsVideoAndLeavesTheClipboardAlone) {
    // This answer describes a recording, so the status can name the right kind.
    backend.server.route("POST", QStringLiteral("/captures/upload"),
                         FakeServiceBackend::ok(
                             captureJson(QStringLiteral("r1"), QStringLiteral("m.mp4"),
                                         QStringLiteral("video/mp4"), QStringLiteral("recording")),
                             201));
    const QString path = incomingPath(QStringLiteral("mp4"));
    writeFile(path, "not really a movie");
    await(service.uploadFile(path, CaptureKinds::kRecording));

    const auto parts = backend.formParts(0);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].contentType, "video/mp4");
    EXPECT_TRUE(parts[0].filename.startsWith(QStringLiteral("recording_")));
    EXPECT_TRUE(parts[0].filename.endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(parts[1].data, "recording");
    EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
    // No clipboard writes at all for a recording, unlike the screenshot path.
    EXPECT_EQ(pasteboard->writes, 0);
    // After success the recording file is deleted from its incoming path.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// --- The outbox: nothing taken is lost ---

// The service seen from the outbox: down (no answer) or up, storing what it is sent.
class OutboxTest : public CaptureUploadTest {
protected:
    // Set once the refusing handler in the refused-capture test has turned down its one upload, so
    // that only the first upload is refused.
    bool accepted = false;

protected:
    void SetUp() override {
        CaptureUploadTest::SetUp();
        // One handler answers every request, so the flags below decide what the service does from
        // moment to moment.
        backend.server.setHandler(
            [this](const RecordedRequest& request) { return answer(request); });
    }

    // While down, every request ends in a dropped connection. While up, each upload is stored
    // under id c followed by the new count (the first is c1, the second c2) and its bytes are
    // recorded. /captures lists everything stored, and /shares records the id it was asked to
    // share.
    ScriptedResponse answer(const RecordedRequest& request) {
        if (!up) {
            return droppedConnection();
        }
        if (request.path() == QLatin1String("/captures/upload")) {
            const QString id = QStringLiteral("c%1").arg(stored.size() + 1);
            // The request being answered is the last one recorded, so its first form part is the
            // uploaded file.
            const FormPart file = backend.formParts(backend.server.requests().size() - 1).at(0);
            QJsonObject capture = captureJson(id, file.filename);
            capture.insert(QStringLiteral("sizeBytes"), file.data.size());
            stored.append(capture);
            uploads.append(file.data);
            ScriptedResponse created = FakeServiceBackend::ok(capture, 201);
            // The capture is stored first and only then is the answer lost: 2 s is later than the
            // 300 ms transfer timeout the lost-answer test sets, or the connection closes instead.
            if (loseUploadAnswers) {
                created.delay = closeInsteadOfAnswering ? 0ms : 2s;
                created.dropConnection = closeInsteadOfAnswering;
            }
            return created;
        }
        if (request.path() == QLatin1String("/captures")) {
            return FakeServiceBackend::ok(stored);
        }
        if (request.path() == QLatin1String("/shares")) {
            // A 503 means the capture stays stored but gets no share link, so only the share step
            // fails.
            if (refuseShares) {
                return FakeServiceBackend::failure(503);
            }
            shared.append(backend.jsonBody(backend.server.requests().size() - 1)
                              .value(QStringLiteral("captureId"))
                              .toString());
            return FakeServiceBackend::ok(
                QJsonObject{{QStringLiteral("id"), QStringLiteral("s")},
                            {QStringLiteral("slug"), QStringLiteral("x")}},
                201);
        }
        // Any other path gets an empty JSON array.
        return FakeServiceBackend::ok(QJsonArray());
    }

    // A full-screen capture whose picture is `width` pixels wide.
    void takeScreen(int width) {
        // Only the width changes between takes (5 or 6), so uploads can be told apart and their
        // order checked.
        const QByteArray picture = pngBytes(width, 3);
        launcher->behaviour = [picture](const QStringList& arguments) {
            writeFile(arguments.last(), picture);
            return std::optional<int>(0);
        };
        await(service.captureFullScreen());
    }

    // Starts down, so captures taken before a test sets this go to the outbox.
    bool up = false;
    bool loseUploadAnswers = false;
    bool closeInsteadOfAnswering = false;
    bool refuseShares = false;
    QJsonArray stored;
    QList<QByteArray> uploads;
    QStringList shared;
};

TEST_F(OutboxTest, CapturesTakenWhileDownGoOnceEachInTheOrderTakenWhenTheServiceIsBack) {
    // A short retry delay lets the two kept captures go up soon after the service comes back.
    service.uploader().setRetryDelays({100ms});
    takeScreen(5);
    takeScreen(6);
    const QList<CaptureOutbox::Item> kept = waiting();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(status(), kKeptForLater);
    EXPECT_TRUE(uploads.isEmpty());

    up = true;
    ASSERT_TRUE(testing_support::waitUntil([&] { return waiting().isEmpty(); }, 5s));
    // Each capture goes exactly once and in the order taken, and each gets a share link (c1, then
    // c2).
    EXPECT_EQ(uploads, (QList<QByteArray>{pngBytes(5, 3), pngBytes(6, 3)}));
    EXPECT_EQ(shared, (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    // One summary status for the batch rather than one per capture; the recent list shows the
    // newest first.
    EXPECT_EQ(status(), QStringLiteral("2 captures uploaded"));
    EXPECT_EQ(testing_support::idsOf(AppState::shared().recentCaptures()),
              (QList<QString>{QStringLiteral("c2"), QStringLiteral("c1")}));
    EXPECT_TRUE(QDir(CaptureOutbox::defaultDirectory() + QStringLiteral("/incoming")).isEmpty());
}

TEST_F(OutboxTest, AnyAnswerFromTheServiceSendsWhatWaitsWithoutWaitingForTheTimer) {
    // An hour-long retry delay keeps the timer out of the test, so only the service's answer to a
    // listing request can set off the send.
    service.uploader().setRetryDelays({1h});
    takeScreen(5);
    ASSERT_EQ(waiting().size(), 1);
    up = true;
    await(service.loadRecentCaptures(10));
    EXPECT_TRUE(testing_support::waitUntil([&] { return waiting().isEmpty(); }, 5s));
    EXPECT_EQ(uploads.size(), 1);
}

struct LostAnswerCase {
    const char* name;
    bool serviceKeptIt;
    bool connectionClosed;  // else the answer comes too late
};
void PrintTo(const LostAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class LostAnswerTest : public OutboxTest, public testing::WithParamInterface<LostAnswerCase> {};

TEST_P(LostAnswerTest, AnUploadWhoseAnswerWasLostIsSentAgainOnlyIfTheServiceLacksIt) {
    // The hour-long delay leaves retryUpload below as the only way to send again.
    service.uploader().setRetryDelays({1h});
    // The service stores the upload but its answer comes too late for the client.
    ApiClient::shared().setTransferTimeout(300ms);
    up = true;
    loseUploadAnswers = true;
    closeInsteadOfAnswering = GetParam().connectionClosed;
    takeScreen(5);
    ASSERT_EQ(uploads.size(), 1);
    ASSERT_EQ(waiting().size(), 1);
    // The client cannot tell whether the service got the upload, so the entry is marked as
    // possibly arrived.
    EXPECT_TRUE(waiting()[0].mayHaveArrived);
    // When the service lacks it, its store is emptied, so the second try must upload again.
    if (!GetParam().serviceKeptIt) {
        stored = QJsonArray();
        uploads.clear();
    }
    loseUploadAnswers = false;
    await(service.retryUpload(waiting()[0].id));

    // Either way the end state is one stored capture, one upload received and one share of c1. A
    // capture the service already kept is not uploaded twice.
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(stored.size(), 1);
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(shared, QStringList{QStringLiteral("c1")});
    EXPECT_EQ(AppState::shared().recentCaptures().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Service, LostAnswerTest,
                         testing::Values(LostAnswerCase{"kept_it", true, false},
                                         LostAnswerCase{"lacks_it", false, false},
                                         LostAnswerCase{"kept_it_and_closed", true, true}),
                         CaseName());

TEST_F(OutboxTest, AFailedShareLinkIsRetriedOnItsOwnWithoutUploadingAgain) {
    service.uploader().setRetryDelays({100ms});
    up = true;
    refuseShares = true;
    // The upload succeeds but the share is refused, so the entry stays with the service's id c1
    // and already appears in the recent list.
    takeScreen(5);
    ASSERT_EQ(waiting().size(), 1);
    EXPECT_EQ(waiting()[0].uploadedId, QStringLiteral("c1"));
    EXPECT_EQ(AppState::shared().recentCaptures().size(), 1);

    refuseShares = false;
    ASSERT_TRUE(testing_support::waitUntil([&] { return waiting().isEmpty(); }, 5s));
    // The retry only asks for the share again; the file is still uploaded only once.
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(shared, QStringList{QStringLiteral("c1")});
}

TEST_F(OutboxTest, ARefusedCaptureWaitsForTheUserAndDoesNotHoldUpTheOthers) {
    service.uploader().setRetryDelays({100ms});
    // Wraps the usual handler to answer 413 to the first upload only.
    backend.server.setHandler([this](const RecordedRequest& request) {
        // The first file is too large for the service.
        if (request.path() == QLatin1String("/captures/upload") && uploads.isEmpty() && !accepted) {
            accepted = true;
            return FakeServiceBackend::failure(413);
        }
        return answer(request);
    });
    up = true;
    takeScreen(5);
    ASSERT_EQ(waiting().size(), 1);
    // A 413 stops the entry, so it waits for the user instead of the timer.
    EXPECT_TRUE(waiting()[0].stopped);
    takeScreen(6);
    // The second capture goes up while the stopped one still waits, so a refusal does not block
    // the queue.
    EXPECT_EQ(uploads, QList<QByteArray>{pngBytes(6, 3)});
    ASSERT_EQ(waiting().size(), 1);

    await(service.retryUpload(waiting()[0].id));
    EXPECT_TRUE(waiting().isEmpty());
    // A manual retry sends the refused capture after the other one.
    EXPECT_EQ(uploads, (QList<QByteArray>{pngBytes(6, 3), pngBytes(5, 3)}));
}

TEST_F(OutboxTest, AnUploadReportsGrowingProgressAndACancelPutsItBackWithoutRetries) {
    service.uploader().setRetryDelays({50ms});
    up = true;
    // The server reads at most 64 KiB at a time, so a 32 MiB body takes many steps and progress
    // can be seen partway.
    backend.server.setReadLimit(64 * 1024);
    const QString movie = incomingPath(QStringLiteral("mp4"));
    writeFile(movie, QByteArray(32 * 1024 * 1024, 'm'));
    auto sending = service.uploadFile(movie, CaptureKinds::kRecording);

    const auto percent = [&] {
        return service.uploadProgress() ? service.uploadProgress()->percent : -1;
    };
    // At the pace of the slow service, not all at once.
    ASSERT_TRUE(testing_support::waitUntil([&] { return percent() > 0; }, 10s));
    const int first = percent();
    ASSERT_TRUE(testing_support::waitUntil([&] { return percent() > first; }, 10s));
    // Cancelled while progress is strictly between 0 and 100, so the upload is really underway.
    EXPECT_LT(percent(), 100);
    const QString id = service.uploadProgress()->id;
    service.cancelUpload(id);
    await(std::move(sending));

    EXPECT_FALSE(service.uploadProgress().has_value());
    ASSERT_EQ(waiting().size(), 1);
    // A cancelled upload goes back to the waiting stage, not the failed one.
    EXPECT_EQ(service.stageOf(waiting()[0]), CaptureUploader::Stage::waiting);
    // Paused: the retry delay passes several times without a try.
    const qsizetype requests = backend.server.requests().size();
    // 300 ms is six times the 50 ms retry delay, yet no request is made, so a cancel also pauses
    // automatic retries.
    QTest::qWait(300);
    EXPECT_EQ(backend.server.requests().size(), requests);
    EXPECT_TRUE(uploads.isEmpty());
}

TEST_F(OutboxTest, ACaptureThatCannotBeKeptStaysWhereItIsAndTheStatusSaysWhere) {
    const QString outbox = CaptureOutbox::defaultDirectory();
    // The default outbox is replaced by a plain file, so no capture can be moved in.
    ASSERT_TRUE(QDir(outbox).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(outbox).path()));
    writeFile(outbox, "in the way");
    QTemporaryDir elsewhere;
    const QString shot = elsewhere.filePath(QStringLiteral("shot.png"));
    writeFile(shot, pngBytes());
    up = true;
    await(service.uploadFile(shot, CaptureKinds::kScreenshot));
    EXPECT_TRUE(QFile::exists(shot));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Upload failed: "))) << status().toStdString();
    // The status names the file's own path, which is where the capture stays.
    EXPECT_TRUE(status().contains(shot)) << status().toStdString();
    EXPECT_TRUE(uploads.isEmpty());
    // Removes the blocking file so later tests can create the outbox again.
    QFile::remove(outbox);
}

// --- Area captures through the clipboard ---

TEST_F(CaptureUploadTest, AreaCaptureUploadsTheNewClipboardImage) {
    const QByteArray area = pngBytes(9, 2);
    // The area tool writes no file: it copies the chosen area to the clipboard, as another program
    // would.
    launcher->behaviour = [&](const QStringList&) {
        pasteboard->copyPngFromElsewhere(area);
        return std::optional<int>(0);
    };
    await(service.captureScreenshot());

    // An area run is only -i and -c, with no output path.
    EXPECT_EQ(launcher->runs, (QList<QStringList>{{QStringLiteral("-i"), QStringLiteral("-c")}}));
    ASSERT_EQ(backend.targets(), (QList<QByteArray>{"POST /captures/upload", "POST /shares"}));
    const auto parts = backend.formParts(0);
    EXPECT_EQ(parts[0].data, area);
    EXPECT_EQ(parts[0].contentType, "image/png");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^screenshot_%1\\.png$").arg(kDatePattern))
                    .match(parts[0].filename)
                    .hasMatch());
    EXPECT_EQ(parts[1].data, "screenshot");
    // Exactly two statuses: one while uploading and one on success.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Uploading screenshot..."),
                                     QStringLiteral("Screenshot uploaded!")}));

    // A second area capture while a selection is open starts no second tool.
    launcher->holdOpen = true;
    auto open = service.captureScreenshot();
    await(service.captureScreenshot());
    EXPECT_EQ(launcher->runs.size(), 2);
    launcher->holdOpen = false;
    await(std::move(open));
    await(service.captureScreenshot());
    EXPECT_EQ(launcher->runs.size(), 3);
}

struct AreaCase {
    const char* name;
    std::optional<int> exit;
    bool clipboardChanges;
    bool pngOnClipboard;
};
void PrintTo(const AreaCase& c, std::ostream* out) {
    *out << c.name;
}

class AreaCaptureWithoutUploadTest : public CaptureUploadTest,
                                     public testing::WithParamInterface<AreaCase> {};

TEST_P(AreaCaptureWithoutUploadTest, NothingIsSentAndNothingShown) {
    // An earlier screenshot is on the clipboard when the tool starts.
    pasteboard->copyPngFromElsewhere(pngBytes(3, 3));
    const AreaCase c = GetParam();
    launcher->behaviour = [&](const QStringList&) {
        if (c.clipboardChanges) {
            if (c.pngOnClipboard) {
                pasteboard->copyPngFromElsewhere(pngBytes(5, 5));
            } else {
                pasteboard->copyFromElsewhere(QStringLiteral("text"));
            }
        }
        // The clipboard changes before the exit code is given, as it would if the tool copied
        // something and then exited.
        return c.exit;
    };
    await(service.captureScreenshot());
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
}

// Cancelled runs, a tool that never started and a clipboard left holding text must all send
// nothing and show no status. This includes exit 0 with only the older image, and exit 1 even
// though a new PNG arrived.
INSTANTIATE_TEST_SUITE_P(Outcomes, AreaCaptureWithoutUploadTest,
                         testing::Values(AreaCase{"cancelled_with_exit_0_and_an_older_image", 0,
                                                  false, false},
                                         AreaCase{"cancelled_with_exit_1", 1, true, true},
                                         AreaCase{"tool_not_started", std::nullopt, false, false},
                                         AreaCase{"clipboard_without_png", 0, true, false}),
                         CaseName());

}  // namespace
}  // namespace capture_testing
