/*
 * End-to-end tests of CaptureService against a freshly started, signed-in development server, with
 * the real Linux screenshot tool, Qt clipboard and FfmpegScreenRecorder installed into Platform,
 * plus FakeDesktopServices and FakeFileDialogs to see opened URLs and choose save paths. TMPDIR
 * points at a private temporary directory, so stray temporary capture files can be listed
 * afterwards. Pointer input comes from xdotool, clipboard reads from xclip and movie inspection
 * from ffprobe, all started through runProgram while the event loop keeps running. stopService and
 * startServiceAgain restart the server on the same data and port, so kept captures can reach it
 * once it is back.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <QCoroNetworkReply>
#include <QCoroProcess>
#include <QCoroTimer>

#include "SignedInDevServer.h"
#include "account/KeychainHelper.h"
#include "capture/CaptureService.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenRecorder.h"
#include "platform/ScreenshotLauncher.h"
#include "platform/Screenshots.h"
#include "platform/linux/ProcessScreenshotLauncher.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/ToolScreenshots.h"
#include "platform/linux/recorder/FfmpegScreenRecorder.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeDesktopServices.h"
#include "support/FakeFileDialogs.h"
#include "support/QtPrinters.h"

namespace {

using devserver::test::DevServerProcess;
using devserver::test::startSignedInDevServer;
using devserver::test::TempDir;
using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Empty string when no status is set, so comparisons need no optional check.
QString status() {
    return AppState::shared().statusMessage().value_or(QString());
}

// exitCode stays -1 when the program could not start or did not exit normally.
struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program while the event loop keeps going, so this process can serve the clipboard
// that the program reads.
QCoro::Task<Output> runProgram(QString program, QStringList arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    Output output;
    // A failed start returns the default Output: exit code -1 and empty streams.
    if (!co_await qCoro(process).start()) {
        co_return output;
    }
    // After 30 seconds the process is killed and reaped; a killed process is not a normal exit, so
    // exitCode becomes -1 below.
    if (!co_await qCoro(process).waitForFinished(30s)) {
        process.kill();
        process.waitForFinished();
    }
    output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    output.out = process.readAllStandardOutput();
    output.err = process.readAllStandardError();
    co_return output;
}

// Blocks on the coroutine for up to 40 seconds, 10 more than runProgram's own 30-second limit, so
// a hung program is killed and reported before the outer wait gives up.
Output run(const QString& program, const QStringList& arguments) {
    return await(runProgram(program, arguments), 40s);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // Empty bytes for a missing or unreadable file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The client's services against a fresh development server, with the real screenshot tool,
// clipboard and recorder on the test's X display. Temporary capture files go to a private folder.
class CaptureEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the server and the platform services start, so temporary capture files land
        // where temporaryFiles() lists them.
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
        server = startSignedInDevServer(data.path() / "data");
        Platform::install<Pasteboard>(std::make_shared<QtPasteboard>());
        Platform::install<ScreenshotLauncher>(std::make_shared<ProcessScreenshotLauncher>());
        Platform::install<Screenshots>(std::make_shared<ToolScreenshots>());
        Platform::install<ScreenRecorder>(std::make_shared<FfmpegScreenRecorder>());
        Platform::install<DesktopServices>(desktop);
        Platform::install<FileDialogs>(dialogs);
        // Fails early when the screenshot tool cannot be found, since every screenshot test
        // depends on it.
        ASSERT_FALSE(ProcessScreenshotLauncher::findTool().isEmpty());
    }

    void TearDown() override {
        // Idle keep-alive connections would hold the server's stop for its keep-alive timeout.
        ApiClient::shared().network().clearConnectionCache();
        server.reset();
        qunsetenv("TMPDIR");
    }

    QStringList temporaryFiles() const { return QDir(temporary.path()).entryList(QDir::Files); }

    // virtualGeometry spans all screens; full-screen captures are compared against this size.
    QSize screenSize() const { return QGuiApplication::primaryScreen()->virtualGeometry().size(); }

    // Drags a 240×100 area in the screenshot tool's overlay.
    void captureAreaByDragging() {
        auto capturing = service.captureScreenshot();
        // The overlay takes input once its window is mapped.
        ASSERT_TRUE(waitUntil(
            [] {
                return run(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--name"),
                            QStringLiteral("^Tallyhand Screenshot$")})
                           .exitCode == 0;
            },
            15s));
        // Presses at (100,120), passes through (200,170) and releases at (340,220): 340−100 = 240
        // wide and 220−120 = 100 high.
        const Output drag =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("200"), QStringLiteral("170"), QStringLiteral("mousemove"),
                 QStringLiteral("340"), QStringLiteral("220"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        ASSERT_EQ(drag.exitCode, 0) << drag.err.toStdString();
        // The capture task is awaited only after the drag, with up to 60 seconds allowed.
        await(std::move(capturing), 60s);
    }

    // Stops the service, keeping its data and its address for a start later.
    void stopService() {
        // Connections are dropped first for the same keep-alive reason as in TearDown; the port is
        // saved so startServiceAgain listens where the client already points.
        ApiClient::shared().network().clearConnectionCache();
        port = server->apiPort();
        server.reset();
    }

    void startServiceAgain(std::vector<std::string> options = {}) {
        // The saved port goes after any caller options: {"--max-upload-bytes", "1000"} becomes
        // those two followed by "--api-port" and the port.
        options.insert(options.end(), {"--api-port", std::to_string(port)});
        server = startSignedInDevServer(data.path() / "data", options);
    }

    QList<CaptureItem> capturesOnTheService() {
        // A failed request gives an empty list, so count checks fail instead of reading missing
        // data.
        return await(ApiClient::shared().get<QList<CaptureItem>>(QStringLiteral("/captures")))
            .data.value_or(QList<CaptureItem>{});
    }

    QList<CaptureOutbox::Item> waiting() { return service.uploader().outbox().items(); }

    // Set by stopService; 0 until then.
    int port = 0;

    // The checks use EXPECT so the caller still gets value(0), a default CaptureItem when nothing
    // is listed.
    CaptureItem captureFullScreen() {
        await(service.captureFullScreen(), 60s);
        EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
        EXPECT_FALSE(AppState::shared().recentCaptures().isEmpty());
        return AppState::shared().recentCaptures().value(0);
    }

    QTemporaryDir temporary;
    TempDir data;
    std::unique_ptr<DevServerProcess> server;
    std::shared_ptr<FakeDesktopServices> desktop = std::make_shared<FakeDesktopServices>();
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    CaptureService& service = CaptureService::shared();
};

// Status shown when a capture could not be sent and stays in the outbox for a later try.
const QString kKeptForLater = QStringLiteral(
    "Upload failed — the capture is kept and will upload when Quillnest is reachable");

// A full-screen capture is uploaded as a PNG named screenshot_ plus two digit-and-dash groups,
// leaves no temporary file, is put on the clipboard, is listed first on reload and has a public
// share link serving an image of the screen's size.
TEST_F(CaptureEndToEndTest, FullScreenCaptureIsUploadedListedFirstAndSharedPublicly) {
    const CaptureItem uploaded = captureFullScreen();
    EXPECT_EQ(uploaded.captureType, QStringLiteral("screenshot"));
    EXPECT_EQ(uploaded.mimeType, QStringLiteral("image/png"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^screenshot_[\d-]+_[\d-]+\.png$)"))
                    .match(uploaded.filename)
                    .hasMatch())
        << uploaded.filename.toStdString();
    EXPECT_TRUE(temporaryFiles().isEmpty())
        << temporaryFiles().join(QLatin1Char(' ')).toStdString();
    // The screenshot itself is on the clipboard.
    EXPECT_EQ(QImage::fromData(Platform::get<Pasteboard>().pngData()).size(), screenSize());

    // Recent captures are cleared first, so what follows must come from the server's list of 100.
    AppState::shared().setRecentCaptures({});
    await(service.loadRecentCaptures(100));
    ASSERT_FALSE(AppState::shared().recentCaptures().isEmpty()) << status().toStdString();
    const CaptureItem listed = AppState::shared().recentCaptures().first();
    EXPECT_EQ(listed.id, uploaded.id);
    ASSERT_TRUE(listed.shareUrl.has_value()) << "no share link was created";

    const auto [code, shared] = devserver::test::fetchPublic(*listed.shareUrl);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(QImage::fromData(shared).size(), screenSize());
}

// The preview downloads the capture into its local cache path; with the server then stopped, copy
// and save still succeed from that file.
TEST_F(CaptureEndToEndTest, PreviewCopyAndSaveGoThroughOneCachedDownload) {
    const CaptureItem item = captureFullScreen();
    const QString cached = service.localURL(item).toLocalFile();
    // Nothing is cached right after the upload, so the preview does the first download.
    EXPECT_FALSE(QFile::exists(cached));

    await(service.openPreview(item));
    EXPECT_EQ(desktop->opened, QList<QUrl>{QUrl::fromLocalFile(cached)}) << status().toStdString();
    const QByteArray bytes = readFile(cached);
    EXPECT_EQ(QImage::fromData(bytes).size(), screenSize());

    // Without the server, everything comes from the cache.
    ApiClient::shared().network().clearConnectionCache();
    // From here on a network request cannot succeed, so the successes below come from the cached
    // file.
    server.reset();
    await(service.copyCapture(item));
    EXPECT_EQ(status(), QStringLiteral("Copied to clipboard"));
    // xclip reads the clipboard that this process serves, which is why runProgram keeps the event
    // loop going while it waits.
    const Output pasted =
        run(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
             QStringLiteral("image/png"), QStringLiteral("-o")});
    ASSERT_EQ(pasted.exitCode, 0) << pasted.err.toStdString();
    EXPECT_EQ(QImage::fromData(pasted.out).size(), screenSize());

    const QString destination = dialogs->folder.filePath(QStringLiteral("saved.png"));
    dialogs->saveLocation = destination;
    await(service.saveCaptureAs(item));
    EXPECT_EQ(status(), QStringLiteral("Saved capture"));
    // The saved file is byte for byte the cached download.
    EXPECT_EQ(readFile(destination), bytes);
}

// The uploaded area capture is 240 by 100, the size of the drag.
TEST_F(CaptureEndToEndTest, AreaCaptureDraggedWithThePointerIsUploaded) {
    captureAreaByDragging();
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
    ASSERT_FALSE(AppState::shared().recentCaptures().isEmpty());
    const CaptureItem item = AppState::shared().recentCaptures().first();
    EXPECT_TRUE(item.filename.startsWith(QStringLiteral("screenshot_")));
    const QUrl local = await(service.ensureLocalFile(item));
    EXPECT_EQ(QImage(local.toLocalFile()).size(), QSize(240, 100));
}

// Records for about two seconds with the real recorder, then checks the upload's type and name,
// that the local movie is removed, and that ffprobe sees a single 1920 by 1080 H.264 stream.
TEST_F(CaptureEndToEndTest, ARecordingIsUploadedAsAnH264MovieAndItsFileRemoved) {
    await(service.startRecording(), 30s);
    ASSERT_TRUE(service.isRecording()) << status().toStdString();
    EXPECT_EQ(status(), QStringLiteral("Recording..."));
    const QString movie = service.recordingPath().value_or(QString());
    // Two seconds of recording, with 10 seconds allowed for the sleep task itself.
    await(QCoro::sleepFor(2s), 10s);

    await(service.stopRecording(), 60s);
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
    EXPECT_FALSE(QFile::exists(movie));
    ASSERT_FALSE(AppState::shared().recentCaptures().isEmpty());
    const CaptureItem item = AppState::shared().recentCaptures().first();
    EXPECT_EQ(item.captureType, QStringLiteral("recording"));
    EXPECT_EQ(item.mimeType, QStringLiteral("video/mp4"));
    EXPECT_TRUE(item.filename.startsWith(QStringLiteral("recording_")));
    EXPECT_TRUE(item.filename.endsWith(QStringLiteral(".mp4")));

    // The recording's own file is gone, so this local file is fetched back from the service and
    // the probe checks what it stored.
    const QUrl local = await(service.ensureLocalFile(item));
    const Output probe =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
             QStringLiteral("-of"), QStringLiteral("json"), local.toLocalFile()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.out).object().value(QStringLiteral("streams")).toArray();
    // Exactly one stream, the video stream checked below.
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject video = streams[0].toObject();
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 1920);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 1080);
    // A movie opens as a preview.
    await(service.openPreview(item));
    EXPECT_EQ(desktop->opened, QList<QUrl>{local}) << status().toStdString();
}

// While the server is down, two captures are kept in the order taken; after the restart, with a
// 200 ms retry delay, the outbox empties by itself, each capture reaches the server once, and the
// list shows the newest first.
TEST_F(CaptureEndToEndTest, CapturesTakenWhileTheServiceIsDownReachItOnceEachWhenItIsBack) {
    // A single 200 ms delay keeps retries quick enough for the 30-second wait below.
    service.uploader().setRetryDelays({200ms});
    stopService();
    await(service.captureFullScreen(), 60s);
    EXPECT_EQ(status(), kKeptForLater);
    captureAreaByDragging();
    const QList<CaptureOutbox::Item> kept = waiting();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(QImage(kept[0].path).size(), screenSize());
    EXPECT_EQ(QImage(kept[1].path).size(), QSize(240, 100));
    // No temporary file is left directly under TMPDIR.
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(u' ').toStdString();

    startServiceAgain();
    ASSERT_TRUE(waitUntil([&] { return waiting().isEmpty(); }, 30s)) << status().toStdString();
    const QList<CaptureItem> listed = capturesOnTheService();
    // Exactly two: a capture sent twice would show up as a third.
    ASSERT_EQ(listed.size(), 2);
    for (const CaptureItem& capture : listed) {
        EXPECT_TRUE(capture.shareUrl.has_value()) << capture.filename.toStdString();
    }
    // kept[1] is the area capture taken second, so it is listed first.
    EXPECT_EQ(listed[0].filename, kept[1].uploadName);  // the newest first
    EXPECT_EQ(listed[1].filename, kept[0].uploadName);
    EXPECT_EQ(status(), QStringLiteral("2 captures uploaded"));
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// A server limit of 1000 bytes rejects the screenshot; the item is marked stopped, keeps the
// failure text, is not retried across about five 200 ms delays, and never appears on the server.
TEST_F(CaptureEndToEndTest, ACaptureTooLargeForTheServiceIsKeptAndNotTriedAgain) {
    service.uploader().setRetryDelays({200ms});
    stopService();
    // Restarted with the limit on the same port; the status shows it as 1 KB.
    startServiceAgain({"--max-upload-bytes", "1000"});
    await(service.captureFullScreen(), 60s);
    EXPECT_EQ(status(), QStringLiteral("Upload failed: File too large (limit 1 KB)"));
    const QList<CaptureOutbox::Item> kept = waiting();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].stopped);
    EXPECT_EQ(QImage(kept[0].path).size(), screenSize());
    // No automatic tries: nothing changes while the retry delay passes several times.
    await(QCoro::sleepFor(1s));
    EXPECT_EQ(waiting().value(0).failure, QStringLiteral("File too large (limit 1 KB)"));
    EXPECT_EQ(service.stageOf(waiting().value(0)), CaptureUploader::Stage::failed);
    EXPECT_TRUE(capturesOnTheService().isEmpty());
}

}  // namespace
