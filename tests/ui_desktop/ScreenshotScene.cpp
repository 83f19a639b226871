// Shows one screen of the main window on the X display and prints "ready WxH" once it is drawn;
// scripts/screenshots then photographs the screen and ends the program.
//
// Usage: tallyhand-ui-scene --theme RAW --mode dark|light
//                           --screen login|workspace|collapsed|settings|tools|preferences

#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTabWidget>
#include <QTimer>

#include "account/AccountApiSession.h"
#include "account/AuthService.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/linux/LinuxPlatform.h"
#include "shell/DesktopMainView.h"
#include "shell/SettingsView.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeModeOption.h"

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform plugin is chosen at construction.
    // This keeps the scene on X11 even inside a Wayland session.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    AccountApiSession::install();
    QApplication::setApplicationName(QStringLiteral("tallyhand-ui-scene"));
    QCommandLineParser parser;
    // Each option takes a value with a default, so a run with no flags shows the dark monokai
    // workspace.
    parser.addOption({QStringLiteral("theme"), QStringLiteral("theme raw value"),
                      QStringLiteral("raw"), QStringLiteral("monokai")});
    parser.addOption({QStringLiteral("mode"), QStringLiteral("dark or light"),
                      QStringLiteral("mode"), QStringLiteral("dark")});
    parser.addOption({QStringLiteral("screen"), QStringLiteral("which screen"),
                      QStringLiteral("screen"), QStringLiteral("workspace")});
    parser.process(application);

    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("breeze"));
    installLinuxPlatform();

    // Nothing answers here: the loads fail at once and say so in the top bar.
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   QStringLiteral("http://127.0.0.1:9"));
    // Any mode other than exactly "light" counts as dark, including misspelt values.
    const bool dark = parser.value(QStringLiteral("mode")) != QLatin1String("light");
    Preferences::shared().setValue(
        Preferences::themeModeKey,
        ThemeModes::rawValue(dark ? ThemeModeOption::dark : ThemeModeOption::light));
    // An unknown theme value falls back to monokai instead of stopping the program.
    ThemeManager::shared().setTheme(
        Themes::parse(parser.value(QStringLiteral("theme"))).value_or(ThemeName::monokai));
    ThemeManager::shared().setDarkMode(dark);

    const QString screen = parser.value(QStringLiteral("screen"));
    // A fixed signed-in user, so every screen shows the same account details from run to run.
    UserInfo user;
    user.id = QStringLiteral("u1");
    user.email = QStringLiteral("ada@example.com");
    user.name = QStringLiteral("Ada Lovelace");
    user.plan = QStringLiteral("pro plan");

    QWidget* window = nullptr;
    // The preferences screen is SettingsView shown on its own with tab index 1 selected, and it is
    // always signed in.
    if (screen == QLatin1String("preferences")) {
        AuthService::shared().setAuthenticated(true);
        AppState::shared().setUser(user);
        auto* preferences = new SettingsView;
        preferences->tabs()->setCurrentIndex(1);
        window = preferences;
    } else {
        auto* view = new DesktopMainView;
        view->resize(1200, 760);
        // Only "login" stays signed out, so the main view shows its sign-in state; every other
        // screen signs in first.
        if (screen != QLatin1String("login")) {
            AuthService::shared().setAuthenticated(true);
            AppState::shared().setUser(user);
        }
        // Screen names not matched here, "workspace" among them, keep the main view's default
        // page.
        if (screen == QLatin1String("collapsed")) {
            view->setSidebarCollapsed(true);
        } else if (screen == QLatin1String("settings")) {
            view->selectPage(DesktopPage::settings);
        } else if (screen == QLatin1String("tools")) {
            view->selectPage(DesktopPage::tools);
        }
        window = view;
    }
    window->setWindowTitle(QStringLiteral("quillNest"));
    // Placed at the top-left corner, so the printed size together with the origin gives the region
    // to capture.
    window->move(0, 0);
    window->show();
    // A fixed 1500 ms wait stands in for "drawn" and gives the failing loads time to reach the top
    // bar. The timer is tied to the window.
    QTimer::singleShot(1500, window, [window] {
        std::printf("ready %dx%d\n", window->width(), window->height());
        // Flushed because stdout is block-buffered when piped, and the waiting script reads this
        // line to know when to capture.
        std::fflush(stdout);
    });
    // The event loop has no exit of its own here; the screenshot script ends the program.
    return QApplication::exec();
}
