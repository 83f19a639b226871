/*
 * Runs capture flows against a real dunst notification daemon on a private D-Bus session bus and
 * checks which notices it received. The Dunst helper starts the daemon with a config whose dmenu
 * is a small script that prints the first menu line containing the text stored in a choice file,
 * so "dunstctl context" picks a scripted action from a notice. The fixture installs the D-Bus
 * notifications backend and a CaptureNotices object tied to the capture service, whose
 * show-windows callback bumps a counter. Tests that expect notices call startDaemon first; the
 * test without one checks that only the status message reports the result.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "capture/CaptureFixture.h"
#include "core/Preferences.h"
#include "platform/linux/DBusNotifications.h"
#include "shell/CaptureNotices.h"
#include "support/PrivateBus.h"

namespace {

using namespace capture_testing;
using namespace std::chrono_literals;
using testing_support::waitUntil;

// dunst on a bus of the test's own; its menu of a notice's actions picks the entry chosen.
class Dunst {
public:
    Dunst() {
        const QString picker = m_folder.filePath(QStringLiteral("pick"));
        // The script reads the choice file on every run, so choose() can change the pick between
        // menus without restarting dunst; grep -F matches the text literally and -m1 stops at the
        // first matching line.
        write(picker, "#!/bin/sh\ngrep -m1 -F \"$(cat '" + m_choice.toUtf8() + "')\"\n");
        choose(QStringLiteral("Copy link"));
        // Execute permission is set after the script is written, for the owner only.
        QFile::setPermissions(picker, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString config = m_folder.filePath(QStringLiteral("dunstrc"));
        // Each notice on its own: dunst would stack notices that read the same.
        write(config, "[global]\nstack_duplicates = false\ndmenu = " + picker.toUtf8() + "\n");
        // Dunst's error output goes through to the test's own output, while its standard output is
        // discarded.
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("dunst"), {QStringLiteral("-config"), config});
        // This waits for the process to launch, not for dunst to answer on the bus; startDaemon
        // polls for that.
        m_daemon.waitForStarted();
    }
    // Gives dunst up to five seconds to exit after SIGTERM before the QProcess is destroyed.
    ~Dunst() {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    // The menu entry to pick next: part of its text ("Copy link", "default]").
    void choose(const QString& entry) { write(m_choice, entry.toUtf8()); }

    // Runs dunstctl synchronously, waiting up to ten seconds, and returns its trimmed standard
    // output; empty output makes displayed() read 0, since toInt of an empty array is 0.
    static QByteArray control(const QStringList& arguments) {
        QProcess dunstctl;
        dunstctl.start(QStringLiteral("dunstctl"), arguments);
        dunstctl.waitForFinished(10000);
        return dunstctl.readAllStandardOutput().trimmed();
    }
    static int displayed() {
        return control({QStringLiteral("count"), QStringLiteral("displayed")}).toInt();
    }
    // Every notice so far, the newest first, as "summary|body": shown ones are closed first.
    static QStringList history() {
        // Closing the shown notices first moves them into dunst's history, so they are listed too.
        control({QStringLiteral("close-all")});
        QStringList notices;
        // The history reply holds its notices in the first element of the "data" array, and each
        // field of a notice is itself an object whose "data" member has the value.
        const QJsonArray data = QJsonDocument::fromJson(control({QStringLiteral("history")}))
                                    .object()
                                    .value(QStringLiteral("data"))
                                    .toArray()
                                    .first()
                                    .toArray();
        for (const QJsonValue& notice : data) {
            const auto field = [&](const char* name) {
                return notice.toObject().value(QLatin1String(name)).toObject().value(u"data");
            };
            notices.append(field("summary").toString() + u'|' + field("body").toString());
        }
        return notices;
    }

private:
    // Creates or truncates the file; if it can't be opened, nothing is written and nothing is
    // reported.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }

    QTemporaryDir m_folder;
    // Built from m_folder, which is declared earlier and so already exists when this initialiser
    // runs.
    QString m_choice = m_folder.filePath(QStringLiteral("choice"));
    QProcess m_daemon;
};

class CaptureNoticesTest : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        // Every launched capture writes a 300 by 200 PNG to the path given as its last argument
        // and reports exit code 0, so each capture yields a picture.
        launcher->behaviour = [](const QStringList& arguments) {
            writeFile(arguments.last(), pngBytes(300, 200));
            return std::optional<int>(0);
        };
        Platform::install<Notifications>(std::make_shared<DBusNotifications>());
        // The callback counts how often the notices ask to show the capture windows.
        notices = std::make_unique<CaptureNotices>(service, [this] { ++windowsShown; });
    }

    void startDaemon() {
        dunst = std::make_unique<Dunst>();
        // is-paused printing "false" shows that dunstctl reaches a running dunst on the bus.
        ASSERT_TRUE(
            waitUntil([] { return Dunst::control({QStringLiteral("is-paused")}) == "false"; }));
    }

    PrivateBus bus;  // first: everything after uses it
    std::unique_ptr<Dunst> dunst;
    int windowsShown = 0;
    std::unique_ptr<CaptureNotices> notices;
};

TEST_F(CaptureNoticesTest, AnUploadIsAnnouncedWithItsLinkAndCopyLinkPutsItOnTheClipboard) {
    startDaemon();
    acceptUploads();
    await(service.captureFullScreen());
    ASSERT_TRUE(waitUntil([] { return Dunst::displayed() == 1; }));
    const QString link = QStringLiteral("http://127.0.0.1:5173/s/ab");

    // Clearing the clipboard text makes the wait below see the link put there by the notice's
    // action, not an earlier copy.
    pasteboard->content.text.reset();
    // Opens the notice's action menu; the script picks the "Copy link" entry chosen in the
    // constructor.
    Dunst::control({QStringLiteral("context")});
    ASSERT_TRUE(waitUntil([&] { return pasteboard->content.text == link; }));
    EXPECT_EQ(Dunst::history(), QStringList{QStringLiteral("Screenshot uploaded|") + link});

    // A click on the notice itself brings up the captures.
    await(service.captureFullScreen());
    ASSERT_TRUE(waitUntil([] { return Dunst::displayed() == 1; }));
    // Picks the notice's default action on the next menu.
    dunst->choose(QStringLiteral("default]"));
    Dunst::control({QStringLiteral("context")});
    EXPECT_TRUE(waitUntil([&] { return windowsShown == 1; }));
}

TEST_F(CaptureNoticesTest, ARecordingThatStartsSaysHowToStopIt) {
    startDaemon();
    auto starting = service.startRecording();
    recorder->reportStarted();
    await(std::move(starting));
    ASSERT_TRUE(waitUntil([] { return Dunst::displayed() == 1; }));
    EXPECT_EQ(
        Dunst::history(),
        QStringList{QStringLiteral("Recording the screen — Super+Shift+R or the tray to stop|")});
}

TEST_F(CaptureNoticesTest, FailedUploadsAreAnnouncedOncePerRunOfFailures) {
    startDaemon();
    // A 50 ms retry delay lets the failing uploads reach six requests quickly.
    service.uploader().setRetryDelays({50ms});
    backend.server.route("POST", QStringLiteral("/captures/upload"), droppedConnection());
    await(service.captureFullScreen());
    await(service.captureFullScreen());
    // Several automatic tries fail meanwhile.
    ASSERT_TRUE(waitUntil([&] { return backend.server.requests().size() >= 6; }));
    acceptUploads();
    ASSERT_TRUE(waitUntil([&] { return service.waitingCaptures().isEmpty(); }));
    const QString failed = QStringLiteral(
        "Upload failed — the capture is kept and will upload when Quillnest is reachable|");
    const QString link = QStringLiteral("Screenshot uploaded|http://127.0.0.1:5173/s/ab");
    ASSERT_TRUE(waitUntil([] { return Dunst::displayed() == 3; }))
        << Dunst::history().join(u'\n').toStdString();
    // History is newest first: one failure notice covers both captures and every failed retry,
    // followed by one success notice per capture.
    EXPECT_EQ(Dunst::history(), (QStringList{link, link, failed}));
}

TEST_F(CaptureNoticesTest, WithoutADaemonOrWithNotificationsOffOnlyTheStatusTells) {
    acceptUploads();
    await(service.captureFullScreen());
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
    // The notice goes out once its picture is read on a worker thread: it must have found no
    // daemon before one starts.
    QThreadPool::globalInstance()->waitForDone();
    // Gives the notice time to try and fail before dunst starts, so it can't reach the daemon
    // started below.
    QTest::qWait(100);

    startDaemon();
    Preferences::shared().setValue(Preferences::showNotificationsKey, false);
    Preferences::shared().setValue(Preferences::copyShareLinkKey, true);
    await(service.captureFullScreen());
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
    // The link is on the clipboard at once when asked for; the screenshot was put there first.
    EXPECT_EQ(pasteboard->content.text, QStringLiteral("http://127.0.0.1:5173/s/ab"));
    QTest::qWait(300);
    // Nothing is shown 300 ms later while notifications are switched off.
    EXPECT_EQ(Dunst::displayed(), 0);
    EXPECT_TRUE(Dunst::history().isEmpty());
}

TEST_F(CaptureNoticesTest, ALongUploadShowsItsProgressInANoticeThatGoesWithIt) {
    startDaemon();
    acceptUploads();
    // Limiting how much the server reads keeps the 32 MiB upload running long enough for the
    // progress notice to appear.
    backend.server.setReadLimit(64 * 1024);
    const QString movie = service.uploader().outbox().incomingPath(QStringLiteral("mp4"));
    writeFile(movie, QByteArray(32 * 1024 * 1024, 'm'));
    auto sending = service.uploadFile(movie, CaptureKinds::kRecording);
    // Only after a while, not for a quick one.
    ASSERT_TRUE(waitUntil([] { return Dunst::displayed() == 1; }, 10s));
    EXPECT_GE(service.uploadProgress()->percent, 1);

    // Cancelling the upload must also take its progress notice away, which the wait for zero
    // displayed checks.
    service.cancelUpload(service.uploadProgress()->id);
    await(std::move(sending));
    ASSERT_TRUE(waitUntil([] { return Dunst::displayed() == 0; }));
    const QStringList shown = Dunst::history();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Uploading recording_")))
        << shown[0].toStdString();
}

}  // namespace
