#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QList>
#include <QStringList>

#include <QCoroTimer>

#include "platform/ScreenshotLauncher.h"

// Plays the screenshot tool: records each argument list and lets the test decide what the
// "tool" leaves behind (a file, a clipboard change) and its exit status.
class FakeScreenshotLauncher final : public ScreenshotLauncher {
public:
    // nullopt: the tool could not be started.
    using Behaviour = std::function<std::optional<int>(const QStringList& arguments)>;

    Behaviour behaviour = [](const QStringList&) { return std::optional<int>(0); };
    QList<QStringList> runs;
    // While set, a started "tool" stays open (as a selection the user has not made yet).
    bool holdOpen = false;

    QCoro::Task<std::optional<int>> run(QStringList arguments) override {
        runs.append(arguments);
        while (holdOpen) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        co_return behaviour(arguments);
    }
};
