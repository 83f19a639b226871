/*
 * Picks Qt's platform plugin from the environment, then fills `Platform` with one implementation
 * per interface. Credentials, desktop services, file dialogs, host info, screenshot launching,
 * autostart, tray and notifications get the same implementation on any session. The clipboard,
 * screenshots, recording, shortcuts and taskbar get either the portal and Wayland implementations
 * or the X11 ones, depending on the plugin Qt actually started. It also runs fontconfig's
 * initialisation on a thread.
 */
#include "platform/linux/LinuxPlatform.h"

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/CredentialStore.h"
#include "platform/DesktopServices.h"
#include "platform/DesktopShortcuts.h"
#include "platform/FileDialogs.h"
#include "platform/HostInfo.h"
#include "platform/LoginItems.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenRecorder.h"
#include "platform/ScreenshotLauncher.h"
#include "platform/Screenshots.h"
#include "platform/StatusItem.h"
#include "platform/TaskbarPresence.h"
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/DataControlPasteboard.h"
#include "platform/linux/KeyGrabShortcuts.h"
#include "platform/linux/LazyScreenRecorder.h"
#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/PortalScreenRecorder.h"
#include "platform/linux/PortalScreenshots.h"
#include "platform/linux/PortalShortcuts.h"
#include "platform/linux/ProcessScreenshotLauncher.h"
#include "platform/linux/QtDesktopServices.h"
#include "platform/linux/QtFileDialogs.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtStatusItem.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "platform/linux/ToolScreenshots.h"
#include "platform/linux/WaylandTaskbarPresence.h"
#include "platform/linux/X11KeyGrabs.h"
#include "platform/linux/X11SelectionPasteboard.h"
#include "platform/linux/X11TaskbarPresence.h"
#include "platform/linux/XdgAutostartLoginItems.h"

namespace {

// Qt's own clipboard on Wayland sees other programs' copies only while our window has focus:
// data-control where the compositor offers it, else (GNOME) the copy GNOME keeps on XWayland.
void installWaylandClipboard() {
    // connect() gives null when data-control is not available, which lets the next option run.
    if (std::shared_ptr<DataControlPasteboard> clipboard = DataControlPasteboard::connect()) {
        Platform::install<Pasteboard>(std::move(clipboard));
        return;
    }
    // The X11 selection is only tried when an X display (XWayland) is set.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (std::shared_ptr<X11SelectionPasteboard> xwayland = X11SelectionPasteboard::connect()) {
            Platform::install<Pasteboard>(std::move(xwayland));
            return;
        }
    }
    // Last resort: Qt's clipboard, built with false, unlike the X11 branch, which uses the
    // default.
    Platform::install<Pasteboard>(std::make_shared<QtPasteboard>(false));
}

}  // namespace

bool chooseQtPlatform() {
    // A QT_QPA_PLATFORM the user set is left alone. Wayland is checked before X11, so a session
    // with both variables set runs as a Wayland client.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}

void installLinuxPlatform() {
    // These implementations are the same on either session type.
    Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
    Platform::install<DesktopServices>(std::make_shared<QtDesktopServices>());
    Platform::install<FileDialogs>(std::make_shared<QtFileDialogs>());
    Platform::install<HostInfo>(std::make_shared<LinuxHostInfo>());
    Platform::install<ScreenshotLauncher>(std::make_shared<ProcessScreenshotLauncher>());
    Platform::install<LoginItems>(
        std::make_shared<XdgAutostartLoginItems>(QCoreApplication::applicationFilePath()));
    Platform::install<StatusItem>(std::make_shared<QtStatusItem>());
    Platform::install<Notifications>(std::make_shared<DBusNotifications>());

    // Decided by the plugin Qt loaded, not by the environment, so an xcb plugin forced on a
    // Wayland session takes the X11 branch.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // No program may read the screen, take keys or leave the taskbar on its own here.
        installWaylandClipboard();
        Platform::install<Screenshots>(std::make_shared<PortalScreenshots>());
        Platform::install<ScreenRecorder>(std::make_shared<PortalScreenRecorder>());
        Platform::install<DesktopShortcuts>(std::make_shared<PortalShortcuts>());
        Platform::install<TaskbarPresence>(std::make_shared<WaylandTaskbarPresence>());
    } else {
        Platform::install<Pasteboard>(std::make_shared<QtPasteboard>());
        Platform::install<Screenshots>(std::make_shared<ToolScreenshots>());
        Platform::install<ScreenRecorder>(std::make_shared<LazyScreenRecorder>());
        Platform::install<DesktopShortcuts>(
            std::make_shared<KeyGrabShortcuts>(std::make_shared<X11KeyGrabs>()));
        Platform::install<TaskbarPresence>(std::make_shared<X11TaskbarPresence>());
    }
}

std::jthread readFontConfigurationAhead() {
    // Qt's font database starts with the same call, which then finds the configuration loaded.
    return std::jthread([] { FcInit(); });
}
