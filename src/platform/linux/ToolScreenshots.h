#pragma once

#include "platform/Screenshots.h"

// Screenshots through the screenshot tool (the installed `ScreenshotLauncher`): an area goes to
// the clipboard ("-i -c"), the whole desktop ("-x PATH") and one window ("-w -o PATH") to a file.
// A cancelled or failed capture takes nothing and says nothing, as the tool itself is silent.
class ToolScreenshots final : public Screenshots {
public:
    QCoro::Task<Result> take(Kind kind, QString path) override;

private:
    static QCoro::Task<Result> takeArea();
};
