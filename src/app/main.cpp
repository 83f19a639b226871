#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "app/AppDelegate.h"
#include "app/BenchMarkers.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "app/TallyhandApp.h"
#include "app/TallyhandBrandAsset.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SecretServiceCredentialStore.h"

namespace {

constexpr const char* kUsage =
    "Usage: tallyhand [OPTION] [URL]\n"
    "Desktop client of the Quillnest personal cloud workspace.\n"
    "\n"
    "  URL            a quillnest://auth/callback sign-in link to hand to the program\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "When Tallyhand is already running, it is handed the URL (or brought to the front).\n";

// The desktop integration (tray, global shortcuts, taskbar) is X11's; under Wayland the
// program runs through XWayland.
bool chooseDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void useIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons"))) {
        paths.append(QStringLiteral("/usr/share/icons"));
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("breeze"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before any Qt object exists, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tallyhand %s\n", TALLYHAND_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (!chooseDisplay()) {
        std::fputs("tallyhand: no display (DISPLAY is not set); start it on an X11 desktop\n",
                   stderr);
        return 1;
    }

    // The stored sign-in decides what the window shows: ask the keyring while Qt starts up.
    SecretServiceCredentialStore::readAhead(KeychainHelper::shared().service(),
                                            AuthService::kTokenKey);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallyhand"));
    QApplication::setApplicationDisplayName(QStringLiteral("quillNest"));
    QApplication::setOrganizationName(QStringLiteral("Quillnest"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYHAND_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tallyhand"));
    // The tray keeps the program running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out of the arguments; the rest are links.
    const QStringList links = QApplication::arguments().mid(1);
    const QString socketPath = SingleInstance::defaultSocketPath();
    if (SingleInstance::forward(socketPath, links)) {
        return 0;
    }
    SingleInstance instance(socketPath);
    if (!instance.listen()) {
        // Another start won the race a moment ago: hand over to it.
        if (SingleInstance::forward(socketPath, links)) {
            return 0;
        }
        std::fputs("tallyhand: another Tallyhand is running but does not answer\n", stderr);
        return 1;
    }

    useIconTheme();
    // The compiled-in logo, the same artwork as the installed icon: asking the icon theme for it
    // would read every theme's index before the window could open.
    QApplication::setWindowIcon(TallyhandBrandAsset::windowIcon());

    installLinuxPlatform();
    TallyhandApp app;
    BenchMarkers::watchFirstPaint(app.mainWindow());
    AppDelegate delegate(app, ShellServices::fromSharedServices());
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate,
                     [&delegate](const QStringList& arguments) {
                         if (arguments.isEmpty()) {
                             delegate.showMainWindow();
                         } else {
                             delegate.openUrls(arguments);
                         }
                     });
    delegate.applicationDidFinishLaunching();
    delegate.openUrls(links);
    const int status = QApplication::exec();
    // The tray, the key monitor and the clipboard hold display resources: let go of them while
    // the application still exists.
    Platform::reset();
    return status;
}
