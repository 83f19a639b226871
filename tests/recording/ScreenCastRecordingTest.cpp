/*
 * Records end to end through PortalScreenRecorder. A FakePortal on a private bus shares the id of
 * a PipeWire node fed by a GStreamer test source, the capture service records from it, and the
 * result is uploaded to a signed-in development server, then fetched back and probed. The fixture
 * starts the server and installs fake pasteboard, desktop services and file dialogs before each
 * test. Each test must call startSource before recording, so that the portal has a node to share.
 * Tests cover frame rate and restore-token reuse, a slow source still yielding 30 fps, a cancelled
 * picker, and recordings ended by the desktop.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTimer>

#include "FakePortal.h"
#include "MovieFacts.h"
#include "SignedInDevServer.h"
#include "capture/CaptureService.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/linux/PortalScreenRecorder.h"
#include "support/Await.h"
#include "support/FakeDesktopServices.h"
#include "support/FakeFileDialogs.h"
#include "support/FakePasteboard.h"
#include "support/PrivateBus.h"
#include "support/QtPrinters.h"

namespace {

using devserver::test::startSignedInDevServer;
using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The PipeWire node a running source published under `name`; 0 while there is none.
uint nodeNamed(const QString& name) {
    // pw-dump prints the PipeWire graph as a JSON array of objects.
    QProcess dump;
    dump.start(QStringLiteral("pw-dump"), {});
    // The result is not checked: if no output arrives, the parse gives an empty array and the
    // function returns 0, which callers read as "not there yet".
    dump.waitForFinished(10000);
    for (const QJsonValue object : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
        const QJsonObject props =
            object[QStringLiteral("info")][QStringLiteral("props")].toObject();
        if (object[QStringLiteral("type")].toString() == QLatin1String("PipeWire:Interface:Node") &&
            props[QStringLiteral("node.name")].toString() == name) {
            // The first node with a matching name wins.
            return static_cast<uint>(object[QStringLiteral("id")].toInt());
        }
    }
    return 0;
}

// Recording on a Wayland session: the capture service with the portal recorder, a fake
// ScreenCast portal on a private bus that shares a real PipeWire video source (what a desktop's
// screen cast is), the real recorder module and a development server.
class ScreenCastRecording : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        // The PipeWire socket in the runtime folder shows a PipeWire daemon is running for this
        // session.
        ASSERT_TRUE(
            QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pipewire-0")))
            << "run under scripts/with-test-env --wayland (PipeWire)";
        // Points the temporary folder at this test's own directory, so
        // ACancelledPickerRecordsNothing can check that nothing was written there.
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
        server = startSignedInDevServer(data.path() / "data");
        Platform::install<Pasteboard>(std::make_shared<FakePasteboard>());
        Platform::install<DesktopServices>(std::make_shared<FakeDesktopServices>());
        Platform::install<FileDialogs>(std::make_shared<FakeFileDialogs>());
        Platform::install<ScreenRecorder>(std::make_shared<PortalScreenRecorder>());
        // Emptied so that the first recent capture read by uploadedMovie is this test's recording.
        AppState::shared().setRecentCaptures({});
    }

    void TearDown() override {
        // The source stops first, and cached connections are dropped before the server process
        // goes away.
        stopSource();
        ApiClient::shared().network().clearConnectionCache();
        server.reset();
        qunsetenv("TMPDIR");
    }

    // A screen that sends `framesPerSecond` pictures a second, shared by the portal.
    void startSource(int framesPerSecond) {
        // A live 1920x1080 BGRx ball pattern at framesPerSecond, offered into PipeWire under the
        // fixed node name that nodeNamed looks up.
        source.start(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
             QStringLiteral("pattern=ball"), QStringLiteral("!"),
             QStringLiteral("video/x-raw,format=BGRx,width=1920,height=1080,framerate=%1/1")
                 .arg(framesPerSecond),
             QStringLiteral("!"), QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
             QStringLiteral("stream-properties=props,node.name=tallyhand-test-screen")});
        ASSERT_TRUE(waitUntil(
            [this] {
                // The assignment stores the node id in the fake portal, and a non-zero id also
                // ends the wait.
                return (portal.castNode = nodeNamed(QStringLiteral("tallyhand-test-screen")));
            },
            15s));
    }

    void stopSource() {
        // Only a running source is terminated, so a second call, as in TearDown after a test
        // already stopped it, does nothing.
        if (source.state() != QProcess::NotRunning) {
            source.terminate();
            source.waitForFinished(5000);
        }
    }

    QString status() const { return AppState::shared().statusMessage().value_or(QString()); }

    // Records for `length` and returns what the service received, probed.
    MovieFacts recordFor(std::chrono::milliseconds length) {
        // Each await has its own bound; the sleep is allowed its length plus 10 s.
        await(service.startRecording(), 30s);
        // EXPECT rather than ASSERT, so a failed start still goes through stop and the upload
        // check, with the status text in the failure message.
        EXPECT_TRUE(service.isRecording()) << status().toStdString();
        await(QCoro::sleepFor(length), length + 10s);
        await(service.stopRecording(), 60s);
        return uploadedMovie();
    }

    MovieFacts uploadedMovie() {
        EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
        if (AppState::shared().recentCaptures().isEmpty()) {
            // Empty facts have readable false, so expectRecordingFormat fails at its first check.
            return {};
        }
        const CaptureItem item = AppState::shared().recentCaptures().first();
        EXPECT_EQ(item.captureType, QStringLiteral("recording"));
        // ensureLocalFile yields a URL for the item; its local path is what gets probed.
        return probe(await(service.ensureLocalFile(item)).toLocalFile());
    }

    PrivateBus bus;
    // bus is declared just above, so it is built first and its address exists when the portal is
    // constructed.
    FakePortal portal{bus.address};
    QTemporaryDir temporary;
    devserver::test::TempDir data;
    std::unique_ptr<devserver::test::DevServerProcess> server;
    QProcess source;
    // A process-wide service whose state lives in AppState across tests, hence the resets in SetUp
    // and in the loop below.
    CaptureService& service = CaptureService::shared();
};

TEST_F(ScreenCastRecording, TheSharedScreenBecomesA30FpsMovieAndIsNotAskedForAgain) {
    startSource(30);
    const MovieFacts movie = recordFor(2s);
    expectRecordingFormat(movie);
    // Two seconds of recording must give roughly 2 s of movie; at 30 fps that is 60 frames, give
    // or take 2.
    EXPECT_NEAR(movie.duration, 2.0, 0.6);
    EXPECT_NEAR(movie.averageFrameRate, 30.0, 0.5);
    EXPECT_NEAR(movie.frames, movie.duration * 30, 2);

    ASSERT_EQ(portal.selectSourcesCalls.size(), 1);
    const QVariantMap first = portal.selectSourcesCalls[0];
    EXPECT_EQ(first.value(QStringLiteral("types")).toUInt(), 1u);        // one monitor
    EXPECT_EQ(first.value(QStringLiteral("cursor_mode")).toUInt(), 2u);  // drawn in the picture
    // persist_mode 2 asks the desktop to keep the permission until it is revoked, which is what
    // yields a restore token.
    EXPECT_EQ(first.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    // The first session has no token to offer yet.
    EXPECT_FALSE(first.contains(QStringLiteral("restore_token")));
    // The token the fake returned is kept in the preferences for the next recording.
    EXPECT_EQ(Preferences::shared().string(PortalScreenRecorder::kRestoreTokenKey),
              QStringLiteral("restored-1"));

    // The second recording shares the same screen without the picker (the desktop makes a new
    // stream for each session).
    stopSource();
    // The new source publishes a new node, and startSource hands its id to the portal.
    startSource(30);
    expectRecordingFormat(recordFor(500ms));
    // The second selection must carry the stored token.
    ASSERT_EQ(portal.selectSourcesCalls.size(), 2);
    EXPECT_EQ(portal.selectSourcesCalls[1].value(QStringLiteral("restore_token")).toString(),
              QStringLiteral("restored-1"));
}

TEST_F(ScreenCastRecording, AStillScreenStillGivesAConstant30FpsMovie) {
    startSource(2);  // a screen that changes twice a second
    // Only two pictures a second arrive, yet 2 s must still give about 60 frames, so the movie has
    // frames the source never sent.
    const MovieFacts movie = recordFor(2s);
    expectRecordingFormat(movie);
    EXPECT_NEAR(movie.duration, 2.0, 0.6);
    EXPECT_NEAR(movie.averageFrameRate, 30.0, 0.5);
    EXPECT_NEAR(movie.frames, movie.duration * 30, 2);
}

TEST_F(ScreenCastRecording, ACancelledPickerRecordsNothing) {
    startSource(30);
    // Response code 1 on Start means the user cancelled the picker.
    portal.castStartStatus = 1;
    await(service.startRecording(), 30s);
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(status(), QStringLiteral("Recording failed: cancelled"));
    EXPECT_TRUE(AppState::shared().recentCaptures().isEmpty());
    // Nothing was left behind in this test's temporary folder.
    EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ScreenCastRecording, SharingTheDesktopEndsEndsTheRecordingWhichIsUploaded) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The desktop can end sharing by closing the portal session or by the PipeWire stream
    // disappearing.
    const Case cases[] = {
        {"the user revoked it", [this] { portal.closeCast(); }},
        {"the stream went", [this] { stopSource(); }},
    };
    for (const Case& c : cases) {
        startSource(30);
        // Reset for each case so that uploadedMovie reads this case's recording.
        AppState::shared().setRecentCaptures({});
        await(service.startRecording(), 30s);
        ASSERT_TRUE(service.isRecording()) << c.name << ": " << status().toStdString();
        await(QCoro::sleepFor(1s), 10s);
        c.end();
        // stopRecording is never called; the recording must end and upload by itself.
        EXPECT_TRUE(waitUntil([this] { return !service.isRecording(); }, 10s)) << c.name;
        EXPECT_TRUE(
            waitUntil([this] { return status() == QLatin1String("Recording uploaded!"); }, 30s))
            << c.name << ": " << status().toStdString();
        const MovieFacts movie = uploadedMovie();
        expectRecordingFormat(movie);
        // About a second was filmed before the end, so over 0.5 s shows the file was kept whole.
        EXPECT_GT(movie.duration, 0.5) << c.name;
        // Stops the source before the next case starts a new one; for the case that already
        // stopped it, this does nothing.
        stopSource();
    }
}

}  // namespace
