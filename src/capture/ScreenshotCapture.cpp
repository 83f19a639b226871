/*
 * Takes a screenshot of the asked kind into a fresh outbox path and passes the result to the
 * uploader. A file result is uploaded as a screenshot, a clipboard result is uploaded from the
 * clipboard, and a result with nothing shows its message, if any, on the status line. Only area
 * captures are guarded, so that just one area selection is open at a time.
 */
#include "capture/ScreenshotCapture.h"

#include <QFile>

#include "capture/CaptureKinds.h"
#include "capture/CaptureUploader.h"
#include "core/AppState.h"
#include "platform/Platform.h"

namespace {

// Sets a flag for as long as it lives, however the coroutine holding it ends.
class OpenWhileAlive {
public:
    // Sets the flag on construction and clears it in the destructor, which also runs when the
    // coroutine is destroyed early.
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
    // Held across the whole co_await, upload included, so a second captureArea call during that
    // time returns at once.
    const OpenWhileAlive open(m_areaOpen);
    co_await capture(Screenshots::Kind::area);
}

QCoro::Task<void> ScreenshotCapture::captureFullScreen() {
    co_await capture(Screenshots::Kind::screen);
}

QCoro::Task<void> ScreenshotCapture::captureWindow() {
    co_await capture(Screenshots::Kind::window);
}

QCoro::Task<void> ScreenshotCapture::capture(Screenshots::Kind kind) {
    // The path is reserved before the take so the desktop writes straight into the outbox.
    QString path = m_uploader.outbox().incomingPath(QStringLiteral("png"));
    const Screenshots::Result result = co_await Platform::get<Screenshots>().take(kind, path);
    if (result.outcome != Screenshots::Result::Outcome::file) {
        QFile::remove(path);  // whatever a cancelled or failed take left
    }
    switch (result.outcome) {
        case Screenshots::Result::Outcome::file:
            // The path is moved because nothing reads it after this call.
            co_await m_uploader.uploadFile(std::move(path), CaptureKinds::kScreenshot);
            break;
        case Screenshots::Result::Outcome::clipboard:
            co_await m_uploader.uploadFromClipboard();
            break;
        case Screenshots::Result::Outcome::none:
            if (!result.message.isEmpty()) {
                AppState::shared().setStatusMessage(result.message);
            }
            break;
    }
}
