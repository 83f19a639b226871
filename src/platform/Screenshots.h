#pragma once

#include <QCoroTask>
#include <QString>

// Takes a screenshot the way the desktop session allows it (a screenshot tool of our own on
// X11, the desktop's screenshot portal on Wayland).
class Screenshots {
public:
    enum class Kind { area, screen, window };

    struct Result {
        enum class Outcome {
            file,       // the PNG is at the path that was given
            clipboard,  // the PNG is on the clipboard, put there after the call began
            none,       // nothing was taken
        };
        Outcome outcome = Outcome::none;
        // With nothing taken: why, when the user should be told (empty for a plain cancel).
        QString message;
    };

    virtual ~Screenshots() = default;

    // Never throws. `path`: where a file result is written.
    virtual QCoro::Task<Result> take(Kind kind, QString path) = 0;
};
