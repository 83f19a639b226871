#pragma once

#include <QString>
#include <QStringList>

namespace screencapture {

enum class CaptureMode { FullScreen, Area, Window };

struct CaptureRequest {
    CaptureMode mode = CaptureMode::FullScreen;
    bool toClipboard = false;
    QString path;  // the PNG file to write when not toClipboard
    // An image to pick the area from instead of the X desktop (a Wayland session's screenshot).
    QString image;
    bool silent = false;  // no shutter sound

    // The shutter sounds when the user picks what is taken (an area, a window), not for a whole
    // screen taken at once, and never when asked to be silent.
    bool wantsShutterSound() const { return !silent && mode != CaptureMode::FullScreen; }
};

struct CommandLine {
    enum class Action { Capture, Help, Invalid };
    Action action = Action::Invalid;
    CaptureRequest request;
    QString error;  // one line, set when action is Invalid
};

// Parses the arguments after the program name. Single-letter flags may be given apart or
// together ("-i -c" or "-ic"); "--" ends the options.
CommandLine parseCommandLine(const QStringList& arguments);

QString usageText();

}  // namespace screencapture
