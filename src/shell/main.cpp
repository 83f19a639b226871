#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QStringList>

#include "account/AccountApiSession.h"
#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "capture/CaptureService.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcessScreenshotLauncher.h"
#include "platform/linux/RecorderLibrary.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "shell/AppDelegate.h"
#include "shell/BenchMarkers.h"
#include "shell/CaptureNotices.h"
#include "shell/CommandLine.h"
#include "shell/ProgramActions.h"
#include "shell/ShellServices.h"
#include "shell/SingleInstance.h"
#include "shell/TallyhandApp.h"
#include "ui/Icons.h"
#include "ui/TallyhandBrandAsset.h"

namespace {

// The version, and where the helpers were found: what a bug report about an install needs.
QString versionText() {
    const auto found = [](const QString& path) {
        return path.isEmpty() ? QStringLiteral("not found") : path;
    };
    return QStringLiteral(
               "tallyhand %1\nscreenshot tool: %2\nkeyring helper: %3\nscreen recorder: %4\n")
        .arg(QStringLiteral(TALLYHAND_VERSION), found(ProcessScreenshotLauncher::findTool()),
             found(SecretServiceCredentialStore::helperProgram()),
             found(RecorderLibrary::findModule()));
}

void printError(const QString& line) {
    std::fprintf(stderr, "tallyhand: %s\n", line.toLocal8Bit().constData());
}

// The running program's answer as this start's exit status.
int reportAnswer(const SingleInstance::Answer& answer) {
    if (answer.refusal) {
        printError(*answer.refusal);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // Answered before any Qt application exists, so they work without a display.
    CommandLine command = CommandLine::parse(arguments);
    switch (command.kind) {
        case CommandLine::Kind::help:
            std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Kind::version:
            std::fputs(versionText().toLocal8Bit().constData(), stdout);
            return 0;
        case CommandLine::Kind::invalid:
            printError(command.error + QStringLiteral(" (see tallyhand --help)"));
            return 2;
        case CommandLine::Kind::run:
            break;
    }
    // Files that cannot be read are named here, in the caller's terminal; the others still go.
    const QStringList unreadable = command.keepReadableFiles(QDir::currentPath());
    for (const QString& problem : unreadable) {
        printError(problem);
    }
    if (command.sending && command.sending->paths.isEmpty()) {
        return 1;
    }
    const int unreadableStatus = unreadable.isEmpty() ? 0 : 1;
    const QString socketPath = SingleInstance::defaultSocketPath();
    if (const SingleInstance::Answer answer =
            SingleInstance::forward(socketPath, command.message());
        answer.received) {
        return std::max(reportAnswer(answer), unreadableStatus);
    }
    if (command.action == ProgramActions::kQuit) {
        return 0;  // nothing runs, so nothing to end
    }
    if (!chooseQtPlatform()) {
        std::fputs(
            "tallyhand: no display (neither WAYLAND_DISPLAY nor DISPLAY is set); start it "
            "in a desktop session\n",
            stderr);
        return 1;
    }

    // The stored sign-in decides what the window shows: ask the keyring while Qt starts up.
    SecretServiceCredentialStore::readAhead(KeychainHelper::shared().service(),
                                            AuthService::kTokenKey);
    const std::jthread fontConfiguration = readFontConfigurationAhead();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallyhand"));
    QApplication::setApplicationDisplayName(QStringLiteral("quillNest"));
    QApplication::setOrganizationName(QStringLiteral("Quillnest"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYHAND_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tallyhand"));
    // The tray keeps the program running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(socketPath);
    if (!instance.listen()) {
        // Another start won the race a moment ago: hand over to it.
        if (const SingleInstance::Answer answer =
                SingleInstance::forward(socketPath, command.message());
            answer.received) {
            return std::max(reportAnswer(answer), unreadableStatus);
        }
        std::fputs("tallyhand: another Tallyhand is running but does not answer\n", stderr);
        return 1;
    }

    Icons::useIconTheme();
    // The compiled-in logo, the same artwork as the installed icon: asking the icon theme for it
    // would read every theme's index before the window could open.
    QApplication::setWindowIcon(TallyhandBrandAsset::windowIcon());

    installLinuxPlatform();
    AccountApiSession::install();
    TallyhandApp app;
    BenchMarkers::watchFirstPaint(app.mainWindow());
    AppDelegate delegate(app, ShellServices::fromSharedServices());
    CaptureNotices notices(CaptureService::shared(),
                           [&delegate] { delegate.showPage(DesktopPage::captures); });
    instance.setHandler(
        [&delegate](const QStringList& message) { return delegate.handleMessage(message); });
    // Started for an action or for files, the program does it without opening its window
    // first (a capture would show the window).
    delegate.applicationDidFinishLaunching(!command.action && !command.sending);
    if (command.action) {
        const ProgramActions::Outcome outcome = delegate.actions().trigger(*command.action);
        if (outcome != ProgramActions::Outcome::done) {
            printError(ProgramActions::explain(outcome, *command.action));
        }
    } else if (command.sending) {
        if (const std::optional<QString> refusal = delegate.sendFiles(*command.sending)) {
            printError(*refusal);
        }
    } else {
        delegate.openUrls(command.links);
    }
    const int status = QApplication::exec();
    // The tray, the key monitor and the clipboard hold display resources: let go of them while
    // the application still exists.
    Platform::reset();
    return status;
}
