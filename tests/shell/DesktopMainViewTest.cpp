/*
 * Drives DesktopMainView against a fake backend server, a fake system appearance, and the shared
 * AuthService, AppState, ThemeManager and Preferences singletons. Each test signs in or out
 * through the fixture's service, clicks child widgets found by object name, and then reads back
 * what changed. That can be the requests the server recorded, the current page, the sidebar's
 * layout, or the theme and stored preferences. The preload checks leave out the capture page's own
 * "/captures?limit=100" load, so they see only the list preload that runs after sign-in.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include "UiTestSupport.h"
#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/AppState.h"
#include "shell/DesktopMainView.h"
#include "shell/SettingsPanelView.h"
#include "shell/SidebarView.h"
#include "shell/ToolsPlaceholderView.h"
#include "support/Await.h"
#include "support/QtPrinters.h"
#include "ui/AccentDot.h"
#include "ui/ElidedLabel.h"
#include "ui/NavButton.h"
#include "ui/PillButton.h"
#include "ui/ThemeManager.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeServiceBackend;
using testing_support::ScriptedResponse;
using testing_support::waitUntil;
using ui_testing::child;
using ui_testing::click;

// Each test gets a fresh fake server, a signed-out service and its own fake appearance, which the
// view is built with.
class DesktopMainViewTest : public testing::Test {
protected:
    // Every request is answered with an empty list unless a test scripts another response, so each
    // list load succeeds with nothing in it.
    DesktopMainViewTest() { service.backend.server.respond(FakeServiceBackend::ok(QJsonArray{})); }

    // On the settings page, which loads nothing itself: the requests are the preload's alone.
    std::unique_ptr<DesktopMainView> makeView(DesktopPage page = DesktopPage::settings) {
        // The view shares the fixture's appearance, so a test can flip `dark` and count `queries`
        // on the same object the view consults.
        auto view = std::make_unique<DesktopMainView>(appearance);
        view->selectPage(page);
        // 1200×760 is above the view's 1000×640 minimum. The view is shown so that `isVisible`
        // checks on its children mean something.
        view->resize(1200, 760);
        view->show();
        return view;
    }

    // The preloading requests, without the capture page's own load of its 100 recent
    // captures, which it makes whenever it is shown.
    QList<testing_support::RecordedRequest> preloads() const {
        QList<testing_support::RecordedRequest> found;
        for (const auto& request : service.backend.server.requests()) {
            // This is an exact target match, so the preload's "/captures?limit=50" stays in the
            // list.
            if (request.target != "/captures?limit=100") {
                found.append(request);
            }
        }
        return found;
    }

    QList<QByteArray> requestPaths() const {
        QList<QByteArray> paths;
        for (const auto& request : preloads()) {
            // `path()` drops the query, so both capture loads would read as "/captures". That is
            // why the limit is checked separately on `target`.
            paths.append(request.path().toUtf8());
        }
        return paths;
    }

    // Starts signed out; `signIn()` is what lets the view leave the login screen.
    ui_testing::SignedOutBackend service;
    std::shared_ptr<ui_testing::FakeSystemAppearance> appearance =
        std::make_shared<ui_testing::FakeSystemAppearance>();
};

TEST_F(DesktopMainViewTest, SigningInShowsTheWorkspaceAndLoadsTheEmptyListsOneAfterAnother) {
    auto view = makeView();
    EXPECT_FALSE(view->showsWorkspace());
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("desktopLoginView"))->isVisible());
    // The wait gives any stray request time to reach the server before the check that none came.
    QTest::qWait(50);
    EXPECT_TRUE(service.backend.server.requests().isEmpty()) << "nothing loads while signed out";

    service.signIn();
    EXPECT_TRUE(view->showsWorkspace());
    // After six requests arrive, the extra 50 ms lets a seventh show up if the preload made one.
    // The exact order then confirms the lists were asked for one at a time.
    ASSERT_TRUE(waitUntil([&] { return preloads().size() >= 6; }));
    QTest::qWait(50);
    const QList<QByteArray> expected{"/captures", "/notes",  "/templates",
                                     "/files",    "/shares", "/clipboard"};
    EXPECT_EQ(requestPaths(), expected);
    // The preload asks for 50 captures, not the 100 the capture page loads itself.
    EXPECT_EQ(preloads().first().target, "/captures?limit=50");

    // Signed out and in again: lists that hold something are not asked for again, lists that
    // came back empty are.
    AuthService::shared().logout();
    EXPECT_FALSE(view->showsWorkspace());
    NoteItem note;
    note.id = QStringLiteral("n1");
    // Notes and shares now hold an item each. The cleared log then counts only the second sign-in,
    // where those two lists must be skipped.
    AppState::shared().setNotes({note});
    ShareItem share;
    share.id = QStringLiteral("s1");
    AppState::shared().setShares({share});
    service.backend.server.clearRequests();
    service.signIn();
    ASSERT_TRUE(waitUntil([&] { return preloads().size() >= 4; }));
    QTest::qWait(50);
    const QList<QByteArray> again{"/captures", "/templates", "/files", "/clipboard"};
    EXPECT_EQ(requestPaths(), again);
}

TEST_F(DesktopMainViewTest, SigningOutStopsTheRemainingLoads) {
    // Every response is delayed by 300 ms, so the sign-out below lands while the first request is
    // still waiting for its answer.
    service.backend.server.respond(
        ScriptedResponse{200, QByteArrayLiteral(R"({"success":true,"data":[]})"),
                         "application/json", std::chrono::milliseconds(300)});
    auto view = makeView();
    service.signIn();
    ASSERT_TRUE(waitUntil([&] { return preloads().size() == 1; }));
    AuthService::shared().logout();
    // 800 ms is longer than two more delayed answers would take. If loading went on, "/notes"
    // would appear after "/captures".
    QTest::qWait(800);
    EXPECT_EQ(requestPaths(), QList<QByteArray>{"/captures"});
}

TEST_F(DesktopMainViewTest, EachSelectionCreatesItsPageAfresh) {
    auto view = makeView(DesktopPage::captures);
    service.signIn();
    auto* title = child<QLabel>(*view, QStringLiteral("pageTitleLabel"));
    EXPECT_EQ(title->text(), QStringLiteral("Captures"));

    click(*view, QStringLiteral("navButton_settings"));
    EXPECT_EQ(view->selectedPage(), DesktopPage::settings);
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));
    // Holding the first settings page lets the later selection be checked as a different widget.
    QWidget* firstSettings = view->currentPage();
    EXPECT_NE(qobject_cast<SettingsPanelView*>(firstSettings), nullptr);

    click(*view, QStringLiteral("navButton_tools"));
    EXPECT_EQ(title->text(), QStringLiteral("Tools"));
    auto* tools = qobject_cast<ToolsPlaceholderView*>(view->currentPage());
    ASSERT_NE(tools, nullptr);
    // The placeholder names the host of the server the view talks to.
    const QString host = QUrl(service.backend.server.baseUrl()).host();
    EXPECT_TRUE(child<QLabel>(*tools, QStringLiteral("toolsComingSoonLabel"))
                    ->text()
                    .startsWith(QStringLiteral("Coming soon — available on the web at ") + host));

    click(*view, QStringLiteral("navButton_snippets"));
    EXPECT_EQ(title->text(), QStringLiteral("Templates"));
    click(*view, QStringLiteral("navButton_settings"));
    // A QPointer becomes null once its widget is deleted. That is how the old page's deletion is
    // detected after sign-out.
    QPointer<QWidget> second = view->currentPage();
    EXPECT_NE(qobject_cast<SettingsPanelView*>(second.data()), nullptr);

    // The selection outlives a sign-out; the page itself is made anew.
    AuthService::shared().logout();
    // While signed out there is no page, but the selected page is kept.
    EXPECT_EQ(view->currentPage(), nullptr);
    service.signIn();
    EXPECT_EQ(view->selectedPage(), DesktopPage::settings);
    EXPECT_NE(qobject_cast<SettingsPanelView*>(view->currentPage()), nullptr);
    // The old page is gone only after events are processed, so a zero wait comes before the check.
    QTest::qWait(0);
    EXPECT_TRUE(second.isNull()) << "the old page is deleted";
}

TEST_F(DesktopMainViewTest, CollapsingShowsIconsOnlyAndTheTwoAppearanceButtons) {
    // A throwaway view, never shown or signed in, shows the default selection.
    EXPECT_EQ(DesktopMainView(appearance).selectedPage(), DesktopPage::captures)
        << "a new window starts on the capture page";
    auto view = makeView();
    service.signIn();
    auto* sidebar = child<SidebarView>(*view, QStringLiteral("sidebar"));
    EXPECT_EQ(sidebar->width(), SidebarView::kExpandedWidth);
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("brandTitle"))->isVisible());
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("themeSelector"))->isVisible());
    // The cycle button belongs to the collapsed sidebar; expanded, the theme selector stands in
    // its place.
    EXPECT_FALSE(child<QWidget>(*view, QStringLiteral("cycleThemeButton"))->isVisible());

    click(*view, QStringLiteral("collapseSidebarButton"));
    EXPECT_TRUE(view->isSidebarCollapsed());
    EXPECT_EQ(sidebar->width(), SidebarView::kCollapsedWidth);
    EXPECT_FALSE(child<QWidget>(*view, QStringLiteral("brandTitle"))->isVisible());
    EXPECT_FALSE(child<QWidget>(*view, QStringLiteral("themeSelector"))->isVisible());
    EXPECT_FALSE(child<QWidget>(*view, QStringLiteral("accountNameLabel"))->isVisible());
    EXPECT_TRUE(child<NavButton>(*view, QStringLiteral("navButton_files"))->isCollapsed());
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("cycleThemeButton"))->isVisible());
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("toggleDarkModeButton"))->isVisible());

    // The same button toggles the sidebar back to full width.
    click(*view, QStringLiteral("collapseSidebarButton"));
    EXPECT_EQ(sidebar->width(), SidebarView::kExpandedWidth);
}

TEST_F(DesktopMainViewTest, CyclingThemesWrapsAndResetsTheAccent) {
    auto view = makeView();
    service.signIn();
    click(*view, QStringLiteral("collapseSidebarButton"));
    ThemeManager& theme = ThemeManager::shared();
    // Terminal is last in the cycle, so the next step wraps to monokai. The theme's default accent
    // and both preference keys are written with it.
    theme.setTheme(ThemeName::terminal);
    click(*view, QStringLiteral("cycleThemeButton"));
    EXPECT_EQ(theme.themeName(), ThemeName::monokai);
    EXPECT_EQ(theme.accent(), QStringLiteral("pink"));
    EXPECT_EQ(Preferences::shared().string(Preferences::themeNameKey), QStringLiteral("monokai"));
    EXPECT_EQ(Preferences::shared().string(Preferences::themeAccentKey), QStringLiteral("pink"));

    // A non-default accent shows that each step replaces it with the next theme's default.
    theme.setAccent(QStringLiteral("cyan"));
    // Together with monokai, this order gives the full cycle: monokai, nightOwl, squirrelsong,
    // terminal, then back to monokai.
    const ThemeName order[] = {ThemeName::nightOwl, ThemeName::squirrelsong, ThemeName::terminal,
                               ThemeName::monokai};
    for (ThemeName next : order) {
        view->cycleTheme();
        EXPECT_EQ(theme.themeName(), next);
        EXPECT_EQ(theme.accent(), Themes::defaultAccent(next));
    }
}

TEST_F(DesktopMainViewTest, SidebarSelectorsDriveTheThemeManager) {
    auto view = makeView();
    service.signIn();
    ThemeManager& theme = ThemeManager::shared();
    // With no theme chosen yet, monokai's pill starts checked.
    EXPECT_TRUE(child<PillButton>(*view, QStringLiteral("themePill_monokai"))->isChecked());

    click(*view, QStringLiteral("themePill_squirrelsong"));
    EXPECT_EQ(theme.themeName(), ThemeName::squirrelsong);
    EXPECT_TRUE(child<PillButton>(*view, QStringLiteral("themePill_squirrelsong"))->isChecked());
    EXPECT_FALSE(child<PillButton>(*view, QStringLiteral("themePill_monokai"))->isChecked());
    // The accent dots are rebuilt for the new theme only once events are processed. Squirrelsong
    // then offers six.
    QTest::qWait(0);
    EXPECT_EQ(view->findChildren<AccentDot*>().size(), 6);
    click(*view, QStringLiteral("accentDot_brick"));
    EXPECT_EQ(theme.accent(), QStringLiteral("brick"));
    EXPECT_TRUE(child(*view, QStringLiteral("accentDot_brick"))->isChecked());
    EXPECT_FALSE(child(*view, QStringLiteral("accentDot_lavender"))->isChecked());

    theme.setTheme(ThemeName::terminal);
    QTest::qWait(0);
    EXPECT_EQ(view->findChildren<AccentDot*>().size(), 1) << "the terminal theme has one accent";

    click(*view, QStringLiteral("collapseSidebarButton"));
    const bool dark = theme.isDarkMode();
    click(*view, QStringLiteral("toggleDarkModeButton"));
    EXPECT_EQ(theme.isDarkMode(), !dark);
    // The quick toggle flips only the dark flag; the stored mode stays unset.
    EXPECT_EQ(Preferences::shared().string(Preferences::themeModeKey), std::nullopt)
        << "the toggle leaves the appearance mode alone";
}

TEST_F(DesktopMainViewTest, ModeButtonsStoreTheModeAndTheDarkFlag) {
    Preferences& preferences = Preferences::shared();
    // The desktop reports light, and the view starts in system mode, so it must come up light.
    appearance->dark = false;
    auto view = makeView();
    service.signIn();
    QTest::qWait(0);
    EXPECT_FALSE(ThemeManager::shared().isDarkMode()) << "system mode follows the desktop at once";
    EXPECT_TRUE(child(*view, QStringLiteral("modeButton_system"))->isChecked());

    click(*view, QStringLiteral("modeButton_dark"));
    EXPECT_EQ(preferences.string(Preferences::themeModeKey), QStringLiteral("dark"));
    EXPECT_EQ(preferences.storedBoolean(Preferences::isDarkModeKey), true);
    EXPECT_TRUE(child(*view, QStringLiteral("modeButton_dark"))->isChecked());
    EXPECT_FALSE(child(*view, QStringLiteral("modeButton_system"))->isChecked());
    // The desktop turning light changes nothing in dark mode.
    testing_support::await(view->applySystemAppearance());
    EXPECT_TRUE(ThemeManager::shared().isDarkMode());

    click(*view, QStringLiteral("modeButton_light"));
    EXPECT_EQ(preferences.string(Preferences::themeModeKey), QStringLiteral("light"));
    EXPECT_EQ(preferences.storedBoolean(Preferences::isDarkModeKey), false);

    // The desktop turns dark before "system" is chosen, so choosing it must adopt dark at once.
    appearance->dark = true;
    click(*view, QStringLiteral("modeButton_system"));
    QTest::qWait(0);
    EXPECT_EQ(preferences.string(Preferences::themeModeKey), QStringLiteral("system"));
    EXPECT_TRUE(ThemeManager::shared().isDarkMode());
    // The desktop turning light again takes effect only when the view re-applies the system
    // appearance.
    appearance->dark = false;
    testing_support::await(view->applySystemAppearance());
    EXPECT_FALSE(ThemeManager::shared().isDarkMode()) << "an activation re-applies the desktop's";
}

TEST_F(DesktopMainViewTest, AnUnknownStoredModeCountsAsSystem) {
    // "sepia" is not a known mode, so the view must treat it as "system". The desktop is dark and
    // the manager is set light, so ending dark proves the desktop was asked.
    Preferences::shared().setValue(Preferences::themeModeKey, QStringLiteral("sepia"));
    appearance->dark = true;
    ThemeManager::shared().setDarkMode(false);
    auto view = makeView();
    service.signIn();
    QTest::qWait(0);
    EXPECT_TRUE(child(*view, QStringLiteral("modeButton_system"))->isChecked());
    EXPECT_TRUE(ThemeManager::shared().isDarkMode());
    EXPECT_GE(appearance->queries, 1);
}

TEST_F(DesktopMainViewTest, TopBarShowsOnlyANonEmptyStatusMessage) {
    auto view = makeView();
    service.signIn();
    auto* status = child<ElidedLabel>(*view, QStringLiteral("statusMessageLabel"));
    EXPECT_FALSE(status->isVisible());
    AppState::shared().setStatusMessage(QStringLiteral("Failed to load templates"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->fullText(), QStringLiteral("Failed to load templates"));
    // An empty string and nullopt both hide the label.
    AppState::shared().setStatusMessage(QString());
    EXPECT_FALSE(status->isVisible());
    AppState::shared().setStatusMessage(std::nullopt);
    EXPECT_FALSE(status->isVisible());
}

TEST_F(DesktopMainViewTest, OutOfReachTheTopBarSaysSoAndWhenBackThePageReloadsByItself) {
    // Captured by reference, so flipping it later changes the running handler. While false, every
    // connection is dropped, as if the server were unreachable.
    bool up = false;
    service.backend.server.setHandler([&](const testing_support::RecordedRequest& request) {
        if (!up) {
            ScriptedResponse dropped;
            dropped.dropConnection = true;
            return dropped;
        }
        // Once up, "/auth/me" returns a user and "/captures" returns one capture, so recovery can
        // be seen in AppState.
        if (request.path() == QLatin1String("/auth/me")) {
            return FakeServiceBackend::ok(
                QJsonObject{{QStringLiteral("id"), QStringLiteral("u")},
                            {QStringLiteral("email"), QStringLiteral("a@b.c")},
                            {QStringLiteral("plan"), QStringLiteral("free")}});
        }
        if (request.path() == QLatin1String("/captures")) {
            return FakeServiceBackend::ok(QJsonArray{QJsonObject{
                {QStringLiteral("id"), QStringLiteral("c1")},
                {QStringLiteral("filename"), QStringLiteral("a.png")},
                {QStringLiteral("mimeType"), QStringLiteral("image/png")},
                {QStringLiteral("sizeBytes"), 10},
                {QStringLiteral("captureType"), QStringLiteral("screenshot")},
                {QStringLiteral("createdAt"), QStringLiteral("2025-03-07T14:05:09Z")}}});
        }
        return FakeServiceBackend::ok(QJsonArray{});
    });
    // A single 200 ms retry delay makes the next reachability check come soon.
    AuthService::shared().setRetryDelays({std::chrono::milliseconds(200)});
    // Signed in with the token the checks carry.
    testing_support::await(KeychainHelper::shared().refresh(AuthService::kTokenKey));
    auto view = makeView(DesktopPage::captures);
    service.signIn();
    auto* offline = child<ElidedLabel>(*view, QStringLiteral("offlineLabel"));
    ASSERT_TRUE(waitUntil([&] { return offline->isVisible(); }));
    EXPECT_EQ(
        offline->fullText(),
        QStringLiteral("Offline — captures are kept and will upload when Quillnest is reachable"));
    // A failed list load puts a "Failed to load" status message up alongside the offline notice.
    ASSERT_TRUE(waitUntil([] {
        return AppState::shared().statusMessage().value_or(QString()).startsWith(u"Failed to load");
    }));

    up = true;
    // Nothing reloads by hand here; the capture page must reload itself within five seconds. If it
    // doesn't, the failure lists the paths requested.
    ASSERT_TRUE(waitUntil([] { return !AppState::shared().recentCaptures().isEmpty(); }, 5s))
        << requestPaths().join(' ').toStdString();
    EXPECT_FALSE(offline->isVisible());
    // Recovery hides the offline notice and clears the failure message, and the user is fetched
    // again.
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
}

TEST_F(DesktopMainViewTest, AccountRowAndSignOut) {
    auto view = makeView();
    service.signIn();
    auto* name = child<ElidedLabel>(*view, QStringLiteral("accountNameLabel"));
    auto* email = child<ElidedLabel>(*view, QStringLiteral("accountEmailLabel"));
    // With no user loaded, the name row reads "Not signed in" and the email row is empty.
    EXPECT_EQ(name->fullText(), QStringLiteral("Not signed in"));
    EXPECT_EQ(email->fullText(), QString());
    AppState::shared().setUser(
        ui_testing::user(QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("free")));
    // Without a display name, the email stands in as the name.
    EXPECT_EQ(name->fullText(), QStringLiteral("a@b.c"));
    AppState::shared().setUser(
        ui_testing::user(QStringLiteral("a@b.c"), QStringLiteral("Ada"), QStringLiteral("free")));
    EXPECT_EQ(name->fullText(), QStringLiteral("Ada"));
    EXPECT_EQ(email->fullText(), QStringLiteral("a@b.c"));

    click(*view, QStringLiteral("sidebarSignOutButton"));
    EXPECT_FALSE(AuthService::shared().isAuthenticated());
    EXPECT_FALSE(view->showsWorkspace());
    // The sidebar's sign-out clears the user from AppState as well as the authentication.
    EXPECT_EQ(AppState::shared().user(), std::nullopt);
}

TEST_F(DesktopMainViewTest, SettingsPageSignOutReturnsToTheSignInScreen) {
    auto view = makeView();
    service.signIn();
    AppState::shared().setUser(
        ui_testing::user(QStringLiteral("a@b.c"), std::nullopt, QStringLiteral("team pro")));
    view->selectPage(DesktopPage::settings);
    // The plan is shown with each word capitalised: "team pro" becomes "Team Pro".
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("accountPlanValue"))->text(),
              QStringLiteral("Team Pro"));
    click(*view, QStringLiteral("signOutButton"));
    EXPECT_FALSE(view->showsWorkspace());
    EXPECT_TRUE(child<QWidget>(*view, QStringLiteral("desktopLoginView"))->isVisible());
}

TEST_F(DesktopMainViewTest, TheLookFollowsTheTheme) {
    auto view = makeView();
    ThemeManager& theme = ThemeManager::shared();
    theme.setTheme(ThemeName::nightOwl);
    theme.setDarkMode(false);
    const ThemeColors& colors = theme.colors();
    // The palette roles map to theme colours: Window to background, Highlight to primary,
    // WindowText to foreground. The card colour's name appears in the style sheet.
    EXPECT_EQ(view->palette().color(QPalette::Window), colors.background);
    EXPECT_EQ(view->palette().color(QPalette::Highlight), colors.primary);
    EXPECT_EQ(view->palette().color(QPalette::WindowText), colors.foreground);
    EXPECT_TRUE(view->styleSheet().contains(colors.card.name()))
        << view->styleSheet().toStdString();
    // Switching dark mode must reach the palette at once, with no event processing in between.
    theme.setDarkMode(true);
    EXPECT_EQ(view->palette().color(QPalette::Window), theme.colors().background);
    // Down to the widgets inside, style sheets or not.
    auto* title = child<QLabel>(*view, QStringLiteral("brandTitle"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), theme.colors().foreground);
    theme.setTheme(ThemeName::squirrelsong);
    // A child's palette follows a theme change too, not just a mode change.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), theme.colors().foreground);
    EXPECT_EQ(child<QWidget>(*view, QStringLiteral("navButton_notes"))
                  ->palette()
                  .color(QPalette::Highlight),
              theme.colors().primary);
    EXPECT_EQ(view->minimumSize(), QSize(1000, 640));
}

}  // namespace
