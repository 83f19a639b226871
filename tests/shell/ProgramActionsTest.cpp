/*
 * Tests what the delegate does for messages from a later start of the program, how it sends files
 * one after another, and how the tray menu, tooltip and recording item follow service state. The
 * Actions fixture adds two things to ShellFixture: signIn, which sets the fixture's logged
 * services and the program's shared AuthService together, and menuTexts, which turns the status
 * item's actions into one list of strings. handleMessage returns nullopt when it accepts a message
 * and a text saying why when it refuses one.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "ShellFixture.h"
#include "account/AuthService.h"
#include "capture/CaptureService.h"
#include "platform/Pasteboard.h"
#include "platform/ScreenRecorder.h"
#include "shell/CommandLine.h"
#include "shell/ProgramActions.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/FakeScreenRecorder.h"
#include "support/QtPrinters.h"

namespace {

using testing_support::waitUntil;

class Actions : public ShellFixture {
protected:
    // AuthService::shared() lives for the whole process, so it is signed out before the platform
    // is reset; otherwise a sign-in would carry over into the next test.
    void TearDown() override {
        AuthService::shared().setAuthenticated(false);
        ShellFixture::TearDown();
    }

    // Both for the logged services and for the program's own.
    void signIn(bool signedIn) {
        services.setSignedIn(signedIn);
        AuthService::shared().setAuthenticated(signedIn);
    }

    // Separators become "-" so that the whole menu layout compares as one string list.
    QStringList menuTexts() const {
        QStringList texts;
        for (const QAction* action : statusItem->actions) {
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }
};

TEST_F(Actions, MessagesFromALaterStartRunTheNamedActionOrSayWhyNot) {
    AppDelegate& delegate = launch();
    signIn(true);
    const auto message = [&](const QString& name) {
        return delegate.handleMessage({QStringLiteral("action"), name});
    };
    // Area, screen and window capture map to the logged calls screenshot, fullScreen and window,
    // so the expected call order below is fullScreen, window, screenshot, then syncClipboard.
    EXPECT_EQ(message(ProgramActions::kCaptureScreen), std::nullopt);
    EXPECT_EQ(message(ProgramActions::kCaptureWindow), std::nullopt);
    EXPECT_EQ(message(ProgramActions::kCaptureArea), std::nullopt);
    EXPECT_EQ(message(ProgramActions::kSyncClipboard), std::nullopt);
    EXPECT_EQ(message(QStringLiteral("capture-desk")),
              QStringLiteral("unknown action 'capture-desk'"));
    // Removes every stopMonitoring, whether from the launch or from the sign-in change, so only
    // the action calls remain.
    services.calls.removeAll(QStringLiteral("stopMonitoring"));  // the launch's
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("fullScreen"), QStringLiteral("window"),
                           QStringLiteral("screenshot"), QStringLiteral("syncClipboard")}));

    // Signed out, nothing is captured and the main window comes up for the sign-in.
    signIn(false);
    app->mainWindow().close();
    services.calls.clear();
    const std::optional<QString> refused = message(ProgramActions::kCaptureScreen);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(QLatin1String("not signed in")));
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_TRUE(app->mainWindow().isVisible());
    // Windows need nobody signed in.
    EXPECT_EQ(message(ProgramActions::kPreferences), std::nullopt);
    EXPECT_TRUE(app->preferencesWindow().isVisible());
}

// message() turns the words into a parsed command line and hands its message to the delegate.
// Sending is asynchronous, so each message is accepted at once while its files queue.
TEST_F(Actions, FilesFromALaterStartAreSentOneAfterAnotherOnceSignedIn) {
    AppDelegate& delegate = launch();
    const auto message = [&](std::initializer_list<const char*> arguments) {
        QStringList list;
        for (const char* argument : arguments) {
            list.append(QString::fromUtf8(argument));
        }
        return delegate.handleMessage(CommandLine::parse(list).message());
    };
    signIn(false);
    app->mainWindow().close();
    const std::optional<QString> refused = message({"--drop", "/x"});
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(QLatin1String("not signed in")));
    EXPECT_TRUE(app->mainWindow().isVisible());

    signIn(true);
    // Taken at once; the second message waits behind the first's files.
    EXPECT_EQ(message({"--drop", "/a", "/b c"}), std::nullopt);
    EXPECT_EQ(message({"--upload", "/d", "--folder", "F1"}), std::nullopt);
    EXPECT_EQ(message({"--upload", "/e"}), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return services.sent.size() == 8; }));
    EXPECT_EQ(
        services.sent,
        (QStringList{QStringLiteral("start drop /a"), QStringLiteral("end drop /a"),
                     QStringLiteral("start drop /b c"), QStringLiteral("end drop /b c"),
                     QStringLiteral("start upload /d to F1"), QStringLiteral("end upload /d to F1"),
                     QStringLiteral("start upload /e to root"),
                     QStringLiteral("end upload /e to root")}));

    // Sending again once all went.
    EXPECT_EQ(message({"--drop", "/f"}), std::nullopt);
    // A message sent after the queue has drained is still sent, adding one start/end pair.
    EXPECT_TRUE(waitUntil([&] { return services.sent.size() == 10; }));
}

// Capture Window only runs once the user is signed in, which the logged "window" confirms.
TEST_F(Actions, TheTrayMenuHoldsTheCaptureActionsAboveTheWindowActions) {
    launch();
    EXPECT_EQ(menuTexts(),
              (QStringList{QStringLiteral("Capture Area"), QStringLiteral("Capture Screen"),
                           QStringLiteral("Capture Window"), QStringLiteral("Start Recording"),
                           QStringLiteral("-"), QStringLiteral("Show quillNest"),
                           QStringLiteral("Preferences…"), QStringLiteral("Quit")}));
    signIn(true);
    statusItem->action(QStringLiteral("Capture Window"))->trigger();
    EXPECT_TRUE(services.calls.contains(QStringLiteral("window")));
}

TEST_F(Actions, TheTrayToolTipTellsWhatIsUploadingAndWhatWaits) {
    launch();
    EXPECT_EQ(statusItem->toolTip, QStringLiteral("quillNest"));
    // Going by the expected tooltips, the first field counts captures waiting, the second names
    // the file being uploaded and the third gives its percentage. A named file takes over the
    // tooltip from the waiting count, and a count of zero restores the plain name.
    const std::pair<ShellServices::Uploads, QString> states[] = {
        {{1, {}, 0}, QStringLiteral("quillNest — 1 capture waiting to upload")},
        {{3, {}, 0}, QStringLiteral("quillNest — 3 captures waiting to upload")},
        {{3, QStringLiteral("a.png"), 42}, QStringLiteral("Uploading a.png — 42 %")},
        {{0, {}, 0}, QStringLiteral("quillNest")},
    };
    for (const auto& [uploads, toolTip] : states) {
        services.setUploads(uploads);
        EXPECT_EQ(statusItem->toolTip, toolTip);
    }
}

// The program's own capture service behind the tray, with a recorder the test drives.
TEST_F(Actions, TheTrayRecordItemStartsAndStopsARecordingAndFollowsItsState) {
    // Uses the program's real shared services through fromSharedServices instead of the log, with
    // a fake recorder the test drives. That is why the delegate is built here rather than through
    // launch().
    auto recorder = std::make_shared<FakeScreenRecorder>();
    Platform::install<ScreenRecorder>(recorder);
    Platform::install<Pasteboard>(std::make_shared<FakePasteboard>());
    signIn(true);
    AppDelegate delegate(*app, ShellServices::fromSharedServices());
    delegate.applicationDidFinishLaunching();
    QAction* record = statusItem->action(QStringLiteral("Start Recording"));
    ASSERT_NE(record, nullptr);

    record->trigger();
    ASSERT_EQ(recorder->starts.size(), 1);
    // The recording only counts as started once the recorder reports it, and the state arrives
    // asynchronously, so the test polls CaptureService before it checks the menu text.
    recorder->reportStarted();
    ASSERT_TRUE(waitUntil([&] { return CaptureService::shared().isRecording(); }));
    EXPECT_EQ(record->text(), QStringLiteral("Stop Recording"));

    record->trigger();
    EXPECT_EQ(recorder->stops, 1);
    recorder->reportFinished();
    ASSERT_TRUE(waitUntil([&] { return !CaptureService::shared().isRecording(); }));
    EXPECT_EQ(record->text(), QStringLiteral("Start Recording"));
}

TEST_F(Actions, WhileRecordingTheTrayShowsItAndAClickStops) {
    AppDelegate& delegate = launch();
    signIn(true);
    const QImage idle = statusItem->icon.pixmap(22).toImage();
    // Setting the state fires the recording watchers. The first menu entry must become the only
    // Stop Recording, so it replaces Start Recording rather than being added, and the icon
    // rendered at 22 pixels must change.
    services.setRecording(true);
    EXPECT_EQ(statusItem->toolTip, QStringLiteral("Recording — click to stop"));
    EXPECT_EQ(menuTexts().value(0), QStringLiteral("Stop Recording"));
    EXPECT_EQ(menuTexts().count(QStringLiteral("Stop Recording")), 1);
    EXPECT_NE(statusItem->icon.pixmap(22).toImage(), idle);

    // The fake stopRecording sets recording back to false, so the tooltip, the menu and the icon
    // must all return to their idle forms.
    statusItem->click();
    EXPECT_TRUE(services.calls.contains(QStringLiteral("stopRecording")));
    EXPECT_EQ(statusItem->toolTip, QStringLiteral("quillNest"));
    EXPECT_EQ(menuTexts().value(0), QStringLiteral("Capture Area"));
    EXPECT_EQ(statusItem->icon.pixmap(22).toImage(), idle);
    // Not recording, a click brings the window.
    statusItem->click();
    EXPECT_TRUE(waitUntil([&] { return delegate.statusItem() && app->mainWindow().isVisible(); }));
}

}  // namespace
