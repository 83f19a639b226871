#include "capture/ScreenshotCapture.h"

#include <chrono>
#include <optional>

#include <QCoroTimer>

#include "capture/CaptureUploader.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenshotLauncher.h"

using namespace std::chrono_literals;

namespace {

// Sets a flag for as long as it lives, however the coroutine holding it ends.
class OpenWhileAlive {
public:
    explicit OpenWhileAlive(bool& flag) : m_flag(flag) { m_flag = true; }
    ~OpenWhileAlive() { m_flag = false; }
    OpenWhileAlive(const OpenWhileAlive&) = delete;
    OpenWhileAlive& operator=(const OpenWhileAlive&) = delete;

private:
    bool& m_flag;
};

}  // namespace

QCoro::Task<void> ScreenshotCapture::captureArea() {
    if (m_areaOpen) {
        co_return;
    }
    const OpenWhileAlive open(m_areaOpen);
    Pasteboard& pasteboard = Platform::get<Pasteboard>();
    const qint64 before = pasteboard.changeCount();
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("-c")};
    const std::optional<int> status =
        co_await Platform::get<ScreenshotLauncher>().run(std::move(arguments));
    if (status != 0) {
        co_return;
    }
    // Only a clipboard that changed after the tool started holds this capture: a cancelled
    // selection must never upload an older image. The X server's notice of the new owner can
    // arrive a moment after the tool's exit status, so it gets a short grace period.
    for (int waited = 0; pasteboard.changeCount() == before && waited < 50; ++waited) {
        co_await QCoro::sleepFor(20ms);
    }
    if (pasteboard.changeCount() == before) {
        co_return;
    }
    co_await m_uploader.uploadFromClipboard();
}

QCoro::Task<void> ScreenshotCapture::captureFullScreen() {
    const QString path = CaptureUploader::temporaryCapturePath(QStringLiteral("png"));
    QStringList arguments{QStringLiteral("-x"), path};
    co_await captureToFile(std::move(arguments), path);
}

QCoro::Task<void> ScreenshotCapture::captureWindow() {
    const QString path = CaptureUploader::temporaryCapturePath(QStringLiteral("png"));
    QStringList arguments{QStringLiteral("-w"), QStringLiteral("-o"), path};
    co_await captureToFile(std::move(arguments), path);
}

QCoro::Task<void> ScreenshotCapture::captureToFile(QStringList arguments, QString path) {
    const std::optional<int> status =
        co_await Platform::get<ScreenshotLauncher>().run(std::move(arguments));
    // Only whether the tool ran matters: the file alone tells whether there is a capture.
    if (!status) {
        co_return;
    }
    co_await m_uploader.uploadFile(std::move(path), CaptureUploader::kScreenshot);
}
