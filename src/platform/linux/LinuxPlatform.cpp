#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>

#include "platform/CredentialStore.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/HostInfo.h"
#include "platform/KeyMonitor.h"
#include "platform/LoginItems.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenRecorder.h"
#include "platform/ScreenshotLauncher.h"
#include "platform/StatusItem.h"
#include "platform/TaskbarPresence.h"
#include "platform/linux/LazyScreenRecorder.h"
#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/ProcessScreenshotLauncher.h"
#include "platform/linux/QtDesktopServices.h"
#include "platform/linux/QtFileDialogs.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/QtStatusItem.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "platform/linux/X11KeyGrabs.h"
#include "platform/linux/X11TaskbarPresence.h"
#include "platform/linux/XdgAutostartLoginItems.h"

void installLinuxPlatform() {
    // One line per capability, added as each one gets its Linux implementation.
    Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
    Platform::install<DesktopServices>(std::make_shared<QtDesktopServices>());
    Platform::install<FileDialogs>(std::make_shared<QtFileDialogs>());
    Platform::install<HostInfo>(std::make_shared<LinuxHostInfo>());
    Platform::install<Pasteboard>(std::make_shared<QtPasteboard>());
    Platform::install<ScreenshotLauncher>(std::make_shared<ProcessScreenshotLauncher>());
    Platform::install<ScreenRecorder>(std::make_shared<LazyScreenRecorder>());
    Platform::install<TaskbarPresence>(std::make_shared<X11TaskbarPresence>());
    Platform::install<LoginItems>(
        std::make_shared<XdgAutostartLoginItems>(QCoreApplication::applicationFilePath()));
    Platform::install<KeyMonitor>(std::make_shared<X11KeyGrabs>());
    Platform::install<StatusItem>(std::make_shared<QtStatusItem>());
}
