/*
 * Tests launching the shell against the fakes from ShellFixture. Each test stores preferences or
 * arranges fakes first, then calls launch(), then checks what the fakes recorded: taskbar
 * requests, login item calls, the service call log, key grabs and the status item, along with the
 * windows TallyhandApp holds. Preferences must be written before launch() for the launch to apply
 * them; anything written afterwards is checked as a live change. The window tests close windows
 * and bring them back through the tray item, the delegate or a key chord.
 */
#include <QAction>
#include <QTest>
#include <QWidget>

#include "ShellFixture.h"
#include "UiTestSupport.h"
#include "core/Preferences.h"
#include "shell/AppDelegate.h"
#include "shell/DesktopMainView.h"
#include "shell/TallyhandApp.h"
#include "support/Await.h"

namespace {

using testing_support::waitUntil;

using Launch = ShellFixture;

// With nothing stored, the expected defaults are one request to show the taskbar entry, one
// unregister of the login item and clipboard monitoring stopped.
TEST_F(Launch, FreshProfileShowsTheTaskbarEntryUnregistersLoginAndLeavesSyncOff) {
    launch();
    EXPECT_EQ(taskbar->requests, QList<bool>{true});
    EXPECT_EQ(loginItems->calls, QStringList{QStringLiteral("unregister")});
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("stopMonitoring")});
    // Binding the global shortcuts through KeyGrabShortcuts at launch leaves exactly one entry in
    // the fake key monitor's grabs.
    EXPECT_EQ(keyMonitor->grabs.size(), 1);
    // What an earlier run left waiting is sent.
    EXPECT_EQ(services.uploadResumes, 1);
}

// Each stored value is the opposite of the fresh-profile default, so each expected effect flips:
// entry hidden, login registered, monitoring started.
TEST_F(Launch, StoredPreferencesAreAppliedAtLaunch) {
    Preferences& preferences = Preferences::shared();
    preferences.setValue(Preferences::showInDockKey, false);
    preferences.setValue(Preferences::launchAtLoginKey, true);
    preferences.setValue(Preferences::clipboardSyncKey, true);
    launch();
    EXPECT_EQ(taskbar->requests, QList<bool>{false});
    EXPECT_EQ(loginItems->calls, QStringList{QStringLiteral("register")});
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("startMonitoring")});
}

// Monitoring needs both the switch and a sign-in. Trace: the switch is on and the user is signed
// out, so launch stops monitoring; sign-in starts it; sign-out stops it again. The stored switch
// stays true throughout.
TEST_F(Launch, ClipboardSyncRunsOnlyWhileSignedInAndKeepsItsSwitch) {
    Preferences::shared().setValue(Preferences::clipboardSyncKey, true);
    services.signedIn = false;
    launch();
    services.setSignedIn(true);
    services.setSignedIn(false);
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("stopMonitoring"), QStringLiteral("startMonitoring"),
                           QStringLiteral("stopMonitoring")}));
    EXPECT_EQ(Preferences::shared().storedBoolean(Preferences::clipboardSyncKey), true);
    // Switched on while signed out: still nothing until a sign-in.
    services.calls.clear();
    // Writing the switch again while signed out reapplies the effect, and with nobody signed in
    // that effect is a stop.
    Preferences::shared().setValue(Preferences::clipboardSyncKey, true);
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("stopMonitoring")});
}

// At launch, a value that is not a boolean falls back to showing the taskbar entry.
TEST_F(Launch, AShowInDockValueThatIsNotABooleanKeepsTheTaskbarEntry) {
    Preferences::shared().setValue(Preferences::showInDockKey, QStringLiteral("sometimes"));
    launch();
    EXPECT_EQ(taskbar->requests, QList<bool>{true});
}

// Clears the logs the launch filled, so only the changes made after it are counted.
TEST_F(Launch, EveryPreferenceChangeIsAppliedAtOnce) {
    launch();
    Preferences& preferences = Preferences::shared();
    taskbar->requests.clear();
    loginItems->calls.clear();
    services.calls.clear();

    preferences.setValue(Preferences::showInDockKey, false);
    preferences.setValue(Preferences::showInDockKey, true);
    // The test expects a later non-boolean value to request no taskbar entry, which is the third
    // entry, false, below.
    preferences.setValue(Preferences::showInDockKey, QStringLiteral("sometimes"));
    EXPECT_EQ(taskbar->requests, (QList<bool>{false, true, false}));

    preferences.setValue(Preferences::launchAtLoginKey, true);
    preferences.setValue(Preferences::launchAtLoginKey, false);
    EXPECT_EQ(loginItems->calls,
              (QStringList{QStringLiteral("register"), QStringLiteral("unregister")}));

    preferences.setValue(Preferences::clipboardSyncKey, true);
    preferences.setValue(Preferences::clipboardSyncKey, false);
    // Written as text, as a hand-edited settings file has it.
    preferences.setValue(Preferences::clipboardSyncKey, QStringLiteral("true"));
    // ServiceLog starts signed in, so each switch change reaches monitoring directly: on, off,
    // then the text "true" read as on.
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("startMonitoring"), QStringLiteral("stopMonitoring"),
                           QStringLiteral("startMonitoring")}));

    // Other keys leave the three effects alone.
    preferences.setValue(Preferences::autoShareLinkKey, false);
    // The counts match the lists above, so autoShareLink triggered none of the three effects.
    EXPECT_EQ(taskbar->requests.size(), 3);
    EXPECT_EQ(loginItems->calls.size(), 2);
    EXPECT_EQ(services.calls.size(), 3);
}

// Builds the effects object directly, without a launch. Installing its observers must apply
// nothing; effects come only from later changes or from the launch itself.
TEST_F(Launch, ObserversDoNotFireWhenInstalled) {
    Preferences& preferences = Preferences::shared();
    PreferenceEffects effects(preferences, services.bind());
    effects.installObservers();
    EXPECT_TRUE(taskbar->requests.isEmpty());
    EXPECT_TRUE(loginItems->calls.isEmpty());
    EXPECT_TRUE(services.calls.isEmpty());
}

// The fake login items are set to fail. The stored preference must stay true, and the launch must
// still reach the point of showing the status item once.
TEST_F(Launch, AFailingLoginItemChangesNeitherThePreferenceNorTheLaunch) {
    loginItems->fail = true;
    Preferences::shared().setValue(Preferences::launchAtLoginKey, true);
    launch();
    EXPECT_EQ(Preferences::shared().storedBoolean(Preferences::launchAtLoginKey), true);
    EXPECT_EQ(statusItem->shows, 1);
}

// The status item is shown once with an icon and the program name as tooltip, and the main window
// opens at launch at 1200 by 760.
TEST_F(Launch, TheTrayShowsTheLogoAndAClickBringsBackTheMainWindow) {
    launch();
    ASSERT_EQ(statusItem->shows, 1);
    EXPECT_FALSE(statusItem->icon.isNull());
    EXPECT_EQ(statusItem->toolTip, QStringLiteral("quillNest"));

    QWidget& main = app->mainWindow();
    EXPECT_TRUE(main.isVisible());  // opened with the launch, brought to the front later
    EXPECT_EQ(main.windowTitle(), QStringLiteral("quillNest"));
    EXPECT_EQ(main.size(), QSize(1200, 760));

    // Closing only hides the window; a tray click shows it again.
    main.close();
    ASSERT_FALSE(main.isVisible());
    statusItem->click();
    EXPECT_TRUE(main.isVisible());
}

// Checks that a closed main window gives up its native window, and that a tray click builds a new
// one and gets it exposed.
TEST_F(Launch, AClosedWindowLetsGoOfItsNativeWindowAndComesBackFromTheTray) {
    launch();
    QWidget& main = app->mainWindow();
    // Past the launch's delayed bring-to-front.
    QTest::qWait(AppDelegate::kShowMainWindowDelayMs + 100);
    main.close();
    EXPECT_FALSE(main.isVisible());
    // The native handle goes away after the close rather than during it, so the test polls for it.
    EXPECT_TRUE(QTest::qWaitFor([&main] { return main.windowHandle() == nullptr; }));
    statusItem->click();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
}

TEST_F(Launch, AClickOnACaptureNoticeBringsTheMainWindowUpOnTheCapturesPage) {
    // Replaces the fixture's app before launch() with one whose main content is a real
    // DesktopMainView on a faked appearance, so page selection can be observed.
    app = std::make_unique<TallyhandApp>(
        [](QWidget* window) {
            return new DesktopMainView(std::make_shared<ui_testing::FakeSystemAppearance>(),
                                       window);
        },
        [](QWidget* window) { return new QWidget(window); });
    AppDelegate& delegate = launch();
    auto* view = app->mainWindow().findChild<DesktopMainView*>();
    ASSERT_NE(view, nullptr);
    view->selectPage(DesktopPage::notes);
    app->mainWindow().close();

    // showPage must both reopen the closed window and switch the view from notes to captures.
    delegate.showPage(DesktopPage::captures);
    EXPECT_TRUE(app->mainWindow().isVisible());
    EXPECT_EQ(view->selectedPage(), DesktopPage::captures);
}

// preferencesContentMade counts calls to the content factory. It is zero after launch and one
// after two triggers, so the content is built on first show and reused when the window is shown
// again.
TEST_F(Launch, TheTrayMenuOpensThePreferencesWindowMadeWhenFirstShown) {
    launch();
    EXPECT_EQ(preferencesContentMade, 0);
    QAction* preferences = statusItem->action(QStringLiteral("Preferences…"));
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    EXPECT_TRUE(app->preferencesWindow().isVisible());
    app->preferencesWindow().close();
    preferences->trigger();
    EXPECT_EQ(preferencesContentMade, 1);
    // Only direct children are counted, so the window must hold exactly one content widget, the
    // one the factory made.
    const QList<QWidget*> content =
        app->preferencesWindow().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(content.size(), 1);
    EXPECT_TRUE(content.first()->isVisible());
    EXPECT_FALSE(preferences->shortcut().isEmpty());
    EXPECT_NE(statusItem->action(QStringLiteral("Quit")), nullptr);
}

// Checks the order in which showMainWindow chooses a window: first the one titled quillNest, then
// the first visible window, then the first window of all.
TEST_F(Launch, ShowMainWindowPrefersTheWindowTitledQuillNest) {
    AppDelegate& delegate = launch();
    app->preferencesWindow().show();
    delegate.showMainWindow();
    EXPECT_TRUE(app->mainWindow().isVisible());

    // Without the title, the first visible window is chosen.
    app->mainWindow().hide();
    app->mainWindow().setWindowTitle(QStringLiteral("renamed"));
    delegate.showMainWindow();
    EXPECT_FALSE(app->mainWindow().isVisible());
    EXPECT_TRUE(app->preferencesWindow().isVisible());

    // Nothing titled and nothing visible: the first window.
    app->preferencesWindow().hide();
    // With no title match and nothing visible, the first window is the main window, so it is
    // shown.
    delegate.showMainWindow();
    EXPECT_TRUE(app->mainWindow().isVisible());
}

// The window must be visible and active before the chord is sent, or the key click would not reach
// it. After Ctrl+W the tray item still works, which shows the program is still running.
TEST_F(Launch, CtrlWClosesTheActiveWindowAndTheProgramGoesOn) {
    launch();
    QWidget& main = app->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return main.isVisible(); }));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(main.isVisible());
    statusItem->click();
    EXPECT_TRUE(main.isVisible());
}

TEST_F(Launch, WithoutATrayTheLaunchGoesOn) {
    // Installing no status item makes the delegate hold none; the shortcut grab and the main
    // window must still happen.
    Platform::install<StatusItem>(nullptr);
    AppDelegate& delegate = launch();
    EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_EQ(keyMonitor->grabs.size(), 1);
    // Polls for the window, since it may only appear after the launch's delayed show.
    EXPECT_TRUE(waitUntil([&] { return app->mainWindow().isVisible(); }));
}

}  // namespace
