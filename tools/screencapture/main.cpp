// tallyhand-screencapture: the screenshot tool Tallyhand launches. Area and window picks end
// with exit status 0 only after a completed capture; a cancelled one writes nothing.

#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include <QApplication>
#include <QImage>

#include "ClipboardServer.h"
#include "CommandLine.h"
#include "ExitStatus.h"
#include "PngEncoder.h"
#include "SelectionSession.h"
#include "ShutterSound.h"
#include "X11Desktop.h"

using namespace screencapture;

namespace {

// `desktop`: the X display the image comes from; none when the image was given.
std::optional<QRect> pick(CaptureMode mode, const X11Desktop* desktop, const QImage& image,
                          int& argc, char** argv) {
    if (desktop) {
        // The overlay must cover the very display that was grabbed.
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Core pointer events, whose root coordinates the selection reads in device pixels.
        qputenv("QT_XCB_NO_XI2", "1");
    }
    QApplication app(argc, argv);
    std::vector<QRect> windows;
    if (mode == CaptureMode::Window && desktop) {
        windows = desktop->topLevelWindows();
    }
    SelectionSession session(mode, image, std::move(windows));
    QObject::connect(&session, &SelectionSession::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    session.start();
    app.exec();
    if (session.inputGrabFailed()) {
        throw CaptureError("the selection could not take the keyboard and pointer");
    }
    return session.result();
}

QImage readImage(const QString& path) {
    QImage image(path);
    if (image.isNull()) {
        throw CaptureError("cannot read the image " + path.toStdString());
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

int capture(const CaptureRequest& request, ShutterSound& shutter, int& argc, char** argv) {
    QImage image;
    std::optional<X11Desktop> desktop;
    if (request.image.isEmpty()) {
        desktop.emplace();
        image = desktop->grab();
    } else {
        image = readImage(request.image);
    }
    if (request.mode != CaptureMode::FullScreen) {
        const std::optional<QRect> picked =
            pick(request.mode, desktop ? &*desktop : nullptr, image, argc, argv);
        if (!picked) {
            return Cancelled;
        }
        image = image.copy(*picked);
    }
    // The picture is taken: the user hears it while it is being written.
    if (request.wantsShutterSound()) {
        shutter.play();
    }
    desktop.reset();
    const QByteArray png = encodePng(image);
    if (request.toClipboard) {
        handOverToClipboardServer(png);
    } else {
        writeFileAtomically(request.path, png);
    }
    shutter.finish();
    return Captured;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kServeClipboardOption) == 0) {
        return runClipboardServer();
    }

    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::cout << usageText().toStdString();
            return Captured;
        case CommandLine::Action::Invalid:
            std::cerr << "tallyhand-screencapture: " << commandLine.error.toStdString()
                      << " (see --help)\n";
            return BadArguments;
        case CommandLine::Action::Capture:
            break;
    }

    try {
        CanberraShutterSound shutter;
        return capture(commandLine.request, shutter, argc, argv);
    } catch (const CaptureError& error) {
        std::cerr << "tallyhand-screencapture: " << error.what() << '\n';
        return Failed;
    }
}
