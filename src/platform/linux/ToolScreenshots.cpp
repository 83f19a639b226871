#include "platform/linux/ToolScreenshots.h"

#include <chrono>
#include <optional>

#include <QFileInfo>
#include <QStringList>

#include <QCoroTimer>

#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenshotLauncher.h"
#include "platform/linux/ScreenshotToolArguments.h"

using namespace std::chrono_literals;

namespace {

// Outside the coroutines: GCC 12 cannot keep a braced list's array in a coroutine frame.
QStringList fileArguments(Screenshots::Kind kind, const QString& path) {
    return withCaptureSoundChoice(
        kind == Screenshots::Kind::screen
            ? QStringList{QStringLiteral("-x"), path}
            : QStringList{QStringLiteral("-w"), QStringLiteral("-o"), path});
}

QStringList areaArguments() {
    return withCaptureSoundChoice({QStringLiteral("-i"), QStringLiteral("-c")});
}

}  // namespace

QCoro::Task<Screenshots::Result> ToolScreenshots::take(Kind kind, QString path) {
    if (kind == Kind::area) {
        co_return co_await takeArea();
    }
    co_await Platform::get<ScreenshotLauncher>().run(fileArguments(kind, path));
    // The file alone tells whether there is a capture, whatever the tool's status.
    Result result;
    if (QFileInfo::exists(path)) {
        result.outcome = Result::Outcome::file;
    }
    co_return result;
}

QCoro::Task<Screenshots::Result> ToolScreenshots::takeArea() {
    Pasteboard& pasteboard = Platform::get<Pasteboard>();
    const qint64 before = pasteboard.changeCount();
    const std::optional<int> status =
        co_await Platform::get<ScreenshotLauncher>().run(areaArguments());
    if (status != 0) {
        co_return Result{};
    }
    // Only a clipboard that changed after the tool started holds this capture: a cancelled
    // selection must never upload an older image. The X server's notice of the new owner can
    // arrive a moment after the tool's exit status, so it gets a short grace period.
    for (int waited = 0; pasteboard.changeCount() == before && waited < 50; ++waited) {
        co_await QCoro::sleepFor(20ms);
    }
    Result result;
    if (pasteboard.changeCount() != before) {
        result.outcome = Result::Outcome::clipboard;
    }
    co_return result;
}
