#include "platform/linux/PortalScreenshots.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include "core/LocalFile.h"
#include "platform/Platform.h"
#include "platform/ScreenshotLauncher.h"
#include "platform/linux/DesktopPortal.h"
#include "platform/linux/ScreenshotToolArguments.h"

namespace {

using namespace std::chrono_literals;

const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// Without asking, the portal answers in well under a second once it runs; starting it may take
// a few. The desktop's own picker waits for the user.
constexpr auto kQuietTimeLimit = 30s;
constexpr auto kPickerTimeLimit = 10min;

}  // namespace

// A screenshot the portal took, moved to the path asked for; else why there is none.
struct PortalScreenshots::Shot {
    bool taken = false;
    QString message;
};

QCoro::Task<Screenshots::Result> PortalScreenshots::take(Kind kind, QString path) {
    Result result;
    try {
        // An area is picked by our own overlay over a screenshot of everything.
        const QString shotPath = kind == Kind::area ? path + QStringLiteral(".screen.png") : path;
        Shot shot = co_await shoot(kind == Kind::window, shotPath);
        if (!shot.taken && shot.message == kRefused && kind != Kind::window) {
            // The desktop allows screenshots only through its own dialog: there the user
            // chooses the area too.
            shot = co_await shoot(true, path);
            kind = Kind::screen;
        }
        if (!shot.taken) {
            result.message = shot.message;
            co_return result;
        }
        if (kind == Kind::area) {
            co_return co_await pickArea(shotPath, path);
        }
        result.outcome = Result::Outcome::file;
    } catch (const PortalError& error) {
        std::fprintf(stderr, "tallyhand: screenshot portal: %s\n", error.what());
        result.message = kNoPortal;
    }
    co_return result;
}

QCoro::Task<PortalScreenshots::Shot> PortalScreenshots::shoot(bool interactive, QString path) {
    // No braced lists in here: GCC 12 cannot keep their arrays in a coroutine frame.
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), interactive);
    options.insert(QStringLiteral("modal"), interactive);
    QVariantList arguments;
    arguments << QString();  // no parent window
    const PortalResponse response = co_await DesktopPortal::request(
        kScreenshotInterface, QStringLiteral("Screenshot"), std::move(arguments),
        std::move(options), interactive ? kPickerTimeLimit : kQuietTimeLimit);
    Shot shot;
    switch (response.status) {
        case PortalResponse::Status::cancelled:
            shot.message = kCancelled;
            co_return shot;
        case PortalResponse::Status::failed:
            shot.message = kRefused;
            co_return shot;
        case PortalResponse::Status::success:
            break;
    }
    // Some back-ends always write the same file: it is ours only once moved.
    const QString written =
        QUrl(response.results.value(QStringLiteral("uri")).toString()).toLocalFile();
    if (written.isEmpty() || !QFileInfo(written).isFile()) {
        shot.message = kRefused;
    } else if (!LocalFile::moveAtomically(written, path)) {
        shot.message = QStringLiteral("Could not keep the screenshot in %1").arg(path);
    } else {
        shot.taken = true;
    }
    co_return shot;
}

QCoro::Task<Screenshots::Result> PortalScreenshots::pickArea(QString screenshot, QString path) {
    QStringList arguments;
    arguments << QStringLiteral("-i") << QStringLiteral("--from") << screenshot << path;
    const std::optional<int> status =
        co_await Platform::get<ScreenshotLauncher>().run(withCaptureSoundChoice(arguments));
    QFile::remove(screenshot);
    // As on X11, a cancelled selection ends silently.
    Result result;
    if (status == 0 && QFileInfo::exists(path)) {
        result.outcome = Result::Outcome::file;
    }
    co_return result;
}
