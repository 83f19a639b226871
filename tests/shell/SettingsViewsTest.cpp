/*
 * Tests the settings controls, which appear both in SettingsPanelView and in SettingsView and
 * share Preferences, so a change made in one appears in the other. kSwitches lists each switch
 * with the state it shows when its key is not stored. The fixture builds and shows both views
 * against a signed-out backend. The free-standing tests install their own platform fakes before
 * building a view, and they wait on the event loop wherever the views rebuild rows later.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "UiTestSupport.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/TaskbarPresence.h"
#include "platform/linux/KeyGrabShortcuts.h"
#include "shell/GlobalShortcuts.h"
#include "shell/SettingsControls.h"
#include "shell/SettingsPanelView.h"
#include "shell/SettingsView.h"
#include "support/FakeDesktopShortcuts.h"
#include "support/FakeKeyMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeTaskbarPresence.h"
#include "support/QtPrinters.h"
#include "ui/AccentDot.h"
#include "ui/PillButton.h"
#include "ui/ThemeManager.h"
#include "ui/ToggleSwitch.h"

namespace {

using ui_testing::child;
using ui_testing::click;

// setting points to the SettingsControls accessor for one switch; shownWhenAbsent is its checked
// state when the key is not stored.
struct SwitchCase {
    const SettingsControls::SwitchSetting& (*setting)();
    bool shownWhenAbsent;
};

// Capture sound and auto-share link default to on; the other three default to off.
const SwitchCase kSwitches[] = {
    {&SettingsControls::launchAtLogin, false}, {&SettingsControls::showInDock, false},
    {&SettingsControls::captureSound, true},   {&SettingsControls::autoShareLink, true},
    {&SettingsControls::clipboardSync, false},
};

class SettingsViewsTest : public testing::Test {
protected:
    // Shown so that mouse clicks and key presses reach the controls.
    SettingsViewsTest() {
        panel.show();
        preferences.show();
    }

    // Declared first, so the backend is built before both views and destroyed after them.
    ui_testing::SignedOutBackend service;
    SettingsPanelView panel;
    SettingsView preferences;
};

// Trace for one switch: a click in the panel stores the opposite of the default and the window's
// switch follows; then Space in the window stores the default again and the panel follows. Each
// key must start out unstored for the first check to hold.
TEST_F(SettingsViewsTest, SwitchesShowTheDefaultsWriteTheirKeysAndAgreeInBothPlaces) {
    for (const SwitchCase& c : kSwitches) {
        const SettingsControls::SwitchSetting& setting = c.setting();
        SCOPED_TRACE(setting.key.toStdString());
        auto* inPanel = child<ToggleSwitch>(panel, setting.objectName);
        auto* inWindow = child<ToggleSwitch>(preferences, setting.objectName);
        ASSERT_TRUE(inPanel && inWindow);
        EXPECT_EQ(inPanel->isChecked(), c.shownWhenAbsent);
        EXPECT_EQ(inWindow->isChecked(), c.shownWhenAbsent);
        EXPECT_FALSE(Preferences::shared().contains(setting.key));

        QTest::mouseClick(inPanel, Qt::LeftButton);
        EXPECT_EQ(Preferences::shared().storedBoolean(setting.key), !c.shownWhenAbsent);
        EXPECT_EQ(inWindow->isChecked(), !c.shownWhenAbsent);

        inWindow->setFocus();
        QTest::keyClick(inWindow, Qt::Key_Space);
        EXPECT_EQ(Preferences::shared().storedBoolean(setting.key), c.shownWhenAbsent);
        EXPECT_EQ(inPanel->isChecked(), c.shownWhenAbsent);
    }
}

// Only signals for the API URL key are collected, so written holds exactly the addresses stored.
TEST_F(SettingsViewsTest, ApiUrlFieldStoresAUsableAddressWhenEditingEndsAndTheOtherFollows) {
    auto* inPanel = child<QLineEdit>(panel, QStringLiteral("apiBaseURLField"));
    auto* inWindow = child<QLineEdit>(preferences, QStringLiteral("apiBaseURLField"));
    auto* panelError = child<QLabel>(panel, QStringLiteral("apiBaseURLError"));
    const QString original = service.backend.server.baseUrl();
    EXPECT_EQ(inPanel->text(), original);
    EXPECT_EQ(inWindow->text(), original);
    EXPECT_EQ(inPanel->placeholderText(), Preferences::defaultApiBaseURL);
    EXPECT_EQ(inWindow->placeholderText(), QStringLiteral("API URL"));

    QList<QString> written;
    QObject::connect(&Preferences::shared(), &Preferences::changed,
                     [&](const QString& key, const QVariant& value) {
                         if (key == Preferences::apiBaseURLKey) {
                             written.append(value.toString());
                         }
                     });
    // Typing stores nothing; a finished address that is not usable is refused with a word.
    inPanel->clear();
    QTest::keyClicks(inPanel, QStringLiteral("htt"));
    EXPECT_TRUE(written.isEmpty());
    QTest::keyClick(inPanel, Qt::Key_Return);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(panelError->isHidden());
    EXPECT_EQ(Preferences::shared().string(Preferences::apiBaseURLKey), original);
    for (const char* unusable : {"ftp://files.example.com", "http://", "https://exa mple.com"}) {
        inPanel->setText(QString::fromLatin1(unusable));
        QTest::keyClick(inPanel, Qt::Key_Return);
        EXPECT_TRUE(written.isEmpty()) << unusable;
    }

    inPanel->clear();
    QTest::keyClicks(inPanel, QStringLiteral("https://api.example.org"));
    // The error label is hidden again while a usable address is typed, before Return is pressed.
    EXPECT_TRUE(panelError->isHidden());
    QTest::keyClick(inPanel, Qt::Key_Return);
    EXPECT_EQ(written, QList<QString>{QStringLiteral("https://api.example.org")});
    EXPECT_EQ(inWindow->text(), QStringLiteral("https://api.example.org"));
    // Finishing again without a change writes nothing.
    QTest::keyClick(inPanel, Qt::Key_Return);
    EXPECT_EQ(written.size(), 1);

    // Empty means the built-in address.
    inWindow->selectAll();
    QTest::keyClick(inWindow, Qt::Key_Backspace);
    QTest::keyClick(inWindow, Qt::Key_Return);
    EXPECT_EQ(Preferences::shared().string(Preferences::apiBaseURLKey), QString());
    EXPECT_EQ(inPanel->text(), QString());
}

TEST_F(SettingsViewsTest, AccountShowsEmailCapitalisedPlanOrSignIn) {
    // Signed out: only the sign-in button.
    EXPECT_NE(preferences.findChild<QPushButton*>(QStringLiteral("signInButton")), nullptr);
    EXPECT_EQ(preferences.findChild<QPushButton*>(QStringLiteral("signOutButton")), nullptr);
    EXPECT_NE(panel.findChild<QPushButton*>(QStringLiteral("signInButton")), nullptr);

    service.signIn();
    // Plan "team pro" must appear as "Team Pro". The zero wait lets the queued view updates run.
    AppState::shared().setUser(
        ui_testing::user(QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("team pro")));
    QTest::qWait(0);
    for (const QWidget* view :
         {static_cast<QWidget*>(&panel), static_cast<QWidget*>(&preferences)}) {
        EXPECT_EQ(child<QLabel>(*view, QStringLiteral("accountEmailValue"))->text(),
                  QStringLiteral("a@b.c"));
        EXPECT_EQ(child<QLabel>(*view, QStringLiteral("accountPlanValue"))->text(),
                  QStringLiteral("Team Pro"));
    }
    // Index 3 is the Account tab, the last of the four tabs checked below.
    preferences.tabs()->setCurrentIndex(3);
    click(preferences, QStringLiteral("signOutButton"));
    EXPECT_FALSE(AuthService::shared().isAuthenticated());
    QTest::qWait(0);
    EXPECT_NE(preferences.findChild<QPushButton*>(QStringLiteral("signInButton")), nullptr);
    EXPECT_EQ(preferences.findChild<QPushButton*>(QStringLiteral("signOutButton")), nullptr);
}

TEST_F(SettingsViewsTest, CapitalisesEveryWordOfAPlan) {
    // Every word's first letter is raised and the rest lowered, so "PRO" becomes "Pro"; runs of
    // spaces are kept and an empty plan stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"free", "Free"}, {"team pro", "Team Pro"}, {"PRO", "Pro"}, {"", ""}, {"  x  y", "  X  Y"}};
    for (const auto& [plan, shown] : cases) {
        EXPECT_EQ(SettingsControls::capitalizedWords(QString::fromUtf8(plan)),
                  QString::fromUtf8(shown));
    }
}

TEST_F(SettingsViewsTest, TabsInOrderWithTheShortcutRows) {
    QTabWidget* tabs = preferences.tabs();
    ASSERT_EQ(tabs->count(), 4);
    const char* labels[] = {"General", "Appearance", "Capture", "Account"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), QString::fromLatin1(labels[i]));
    }
    EXPECT_EQ(preferences.size(), QSize(450, 350));
    QStringList texts;
    // Index 2 is the Capture tab, which lists each shortcut's name next to its default chord.
    for (const QLabel* label : tabs->widget(2)->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    for (const char* shown : {"Area screenshot", "Super+Shift+S", "Screen recording",
                              "Super+Shift+R", "Sync clipboard", "Super+Shift+C"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown;
    }
}

// Uses the real KeyGrabShortcuts over a fake key monitor. Marking Super+Shift+S as held elsewhere
// and binding again must relabel only the area row. The screen capture is expected to have no key
// row.
TEST(SettingsViewShortcuts, AChordAnotherProgramHoldsIsShownAsSuch) {
    ui_testing::SignedOutBackend service;
    auto monitor = std::make_shared<FakeKeyMonitor>();
    auto desktop = std::make_shared<KeyGrabShortcuts>(monitor);
    Platform::install<DesktopShortcuts>(desktop);
    SettingsView preferences;
    auto* keysS = child<QLabel>(preferences, QStringLiteral("shortcutKeys_capture-area"));
    EXPECT_EQ(keysS->text(), QStringLiteral("Super+Shift+S"));

    const KeyMonitor::Modifiers superShift =
        KeyMonitor::Modifiers(KeyMonitor::Modifier::super) | KeyMonitor::Modifier::shift;
    monitor->heldElsewhere = {KeyMonitor::Chord{GlobalShortcuts::kKeyS, superShift}};
    desktop->bind(GlobalShortcuts::shortcuts());
    QTest::qWait(0);  // the rows replaced go later
    EXPECT_EQ(child<QLabel>(preferences, QStringLiteral("shortcutKeys_capture-area"))->text(),
              QStringLiteral("Super+Shift+S is used by another program"));
    EXPECT_EQ(child<QLabel>(preferences, QStringLiteral("shortcutKeys_record"))->text(),
              QStringLiteral("Super+Shift+R"));
    EXPECT_EQ(preferences.findChild<QLabel*>(QStringLiteral("shortcutKeys_capture-screen")),
              nullptr);
}

// Starts with one desktop trigger, so the area row shows its keys and the window row shows "Not
// set". Announcing command support then replaces the key rows with the command lines to bind, one
// for each of the five ids.
TEST(SettingsViewShortcuts, FollowTheDesktopFromItsKeysToTheCommandsToBind) {
    ui_testing::SignedOutBackend service;
    auto pasteboard = std::make_shared<FakePasteboard>();
    Platform::install<Pasteboard>(pasteboard);
    auto desktop = std::make_shared<FakeDesktopShortcuts>();
    desktop->triggers = {{QStringLiteral("capture-area"), QStringLiteral("Meta+Shift+S")}};
    Platform::install<DesktopShortcuts>(desktop);
    SettingsView preferences;
    EXPECT_EQ(child<QLabel>(preferences, QStringLiteral("shortcutKeys_capture-area"))->text(),
              QStringLiteral("Meta+Shift+S"));
    EXPECT_EQ(child<QLabel>(preferences, QStringLiteral("shortcutKeys_capture-window"))->text(),
              QStringLiteral("Not set"));

    desktop->announce(DesktopShortcuts::Support::commands);
    QTest::qWait(0);  // the rows replaced go later
    EXPECT_EQ(preferences.findChild<QLabel*>(QStringLiteral("shortcutKeys_capture-area")), nullptr);
    const std::pair<const char*, const char*> commands[] = {
        {"capture-area", "tallyhand --capture area"},
        {"capture-screen", "tallyhand --capture screen"},
        {"capture-window", "tallyhand --capture window"},
        {"record", "tallyhand --record"},
        {"sync-clipboard", "tallyhand --sync-clipboard"}};
    for (const auto& [id, command] : commands) {
        EXPECT_EQ(child<QLabel>(preferences, QStringLiteral("shortcutCommand_") + QLatin1String(id))
                      ->text(),
                  QLatin1String(command));
    }
    // The copy button puts its command line on the pasteboard.
    click(preferences, QStringLiteral("copyCommand_record"));
    EXPECT_EQ(pasteboard->text(), QStringLiteral("tallyhand --record"));
    EXPECT_NE(preferences.findChild<QLabel*>(QStringLiteral("shortcutsNote")), nullptr);
}

// The first pair of views lives only inside the block, while the fake can still hide the entry, so
// neither view shows the limitation. A new pair is built after canHide is cleared, and then both
// views must show it.
TEST(SettingsViewTaskbar, WhereTheDesktopKeepsTheTaskbarEntryBothSettingsPlacesSaySo) {
    ui_testing::SignedOutBackend service;
    auto taskbar = std::make_shared<FakeTaskbarPresence>();
    Platform::install<TaskbarPresence>(taskbar);
    {
        SettingsView preferences;
        SettingsPanelView panel;
        EXPECT_EQ(preferences.findChild<QWidget*>(QStringLiteral("taskbarLimitation")), nullptr);
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("taskbarLimitation")), nullptr);
    }
    taskbar->canHide = false;
    SettingsView preferences;
    SettingsPanelView panel;
    EXPECT_NE(preferences.findChild<QWidget*>(QStringLiteral("taskbarLimitation")), nullptr);
    EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("taskbarLimitation")), nullptr);
}

// Index 1 is the Appearance tab. Choosing night-owl resets the accent to blue and shows six accent
// dots; the terminal theme shows only one.
TEST_F(SettingsViewsTest, ThemePickerResetsTheAccentAndDarkModeSwitchFollowsTheManager) {
    ThemeManager& theme = ThemeManager::shared();
    preferences.tabs()->setCurrentIndex(1);
    theme.setAccent(QStringLiteral("cyan"));
    QTest::qWait(0);
    EXPECT_TRUE(child(preferences, QStringLiteral("accentCircle_cyan"))->isChecked());

    click(preferences, QStringLiteral("themeSegment_night-owl"));
    EXPECT_EQ(theme.themeName(), ThemeName::nightOwl);
    EXPECT_EQ(theme.accent(), QStringLiteral("blue"));
    QTest::qWait(0);
    EXPECT_TRUE(
        child<PillButton>(preferences, QStringLiteral("themeSegment_night-owl"))->isChecked());
    EXPECT_TRUE(child(preferences, QStringLiteral("accentCircle_blue"))->isChecked());
    EXPECT_FALSE(child(preferences, QStringLiteral("accentCircle_red"))->isChecked());
    EXPECT_EQ(preferences.findChildren<AccentDot*>().size(), 6);

    click(preferences, QStringLiteral("accentCircle_teal"));
    EXPECT_EQ(theme.accent(), QStringLiteral("teal"));

    auto* darkMode = child<ToggleSwitch>(preferences, QStringLiteral("darkModeSwitch"));
    EXPECT_EQ(darkMode->isChecked(), theme.isDarkMode());
    const bool wasDark = theme.isDarkMode();
    // The dark-mode switch writes both the theme manager and the stored preference. A later change
    // made on the manager must move the switch back.
    QTest::mouseClick(darkMode, Qt::LeftButton);
    EXPECT_EQ(theme.isDarkMode(), !wasDark);
    EXPECT_EQ(Preferences::shared().storedBoolean(Preferences::isDarkModeKey), !wasDark);
    // Restores the shared manager's mode, which also checks that the switch follows changes made
    // outside it.
    theme.setDarkMode(wasDark);
    EXPECT_EQ(darkMode->isChecked(), wasDark);

    theme.setTheme(ThemeName::terminal);
    QTest::qWait(0);
    EXPECT_EQ(preferences.findChildren<AccentDot*>().size(), 1);
}

}  // namespace
