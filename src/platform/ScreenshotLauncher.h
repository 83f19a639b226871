#pragma once

#include <optional>

#include <QCoroTask>
#include <QStringList>

// Runs the screenshot tool (`tallyhand-screencapture`) with the given arguments and waits for it:
// "-i -c" an area to the clipboard, "-x PATH" the whole desktop to a file, "-w -o PATH" one
// window to a file. The tool exits 0 only after a completed capture.
class ScreenshotLauncher {
public:
    virtual ~ScreenshotLauncher() = default;

    // The tool's exit status once it has ended (a crash or a forced end counts as non-zero);
    // nullopt when it could not be started at all.
    virtual QCoro::Task<std::optional<int>> run(QStringList arguments) = 0;
};
