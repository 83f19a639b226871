#include "shell/ShellServices.h"

#include "account/AuthService.h"
#include "capture/CaptureService.h"
#include "clipboard/ClipboardMonitor.h"

ShellServices ShellServices::fromSharedServices() {
    AuthService::shared();
    CaptureService& capture = CaptureService::shared();
    ClipboardMonitor& clipboard = ClipboardMonitor::shared();
    // The services catch every failure themselves; their tasks run on without a waiter.
    return ShellServices{
        .captureScreenshot = [&capture] { capture.captureScreenshot(); },
        .captureFullScreen = [&capture] { capture.captureFullScreen(); },
        .captureWindow = [&capture] { capture.captureWindow(); },
        .isRecording = [&capture] { return capture.isRecording(); },
        .startRecording = [&capture] { capture.startRecording(); },
        .stopRecording = [&capture] { capture.stopRecording(); },
        .watchRecording =
            [&capture](QObject* context, std::function<void()> changed) {
                QObject::connect(&capture, &CaptureService::isRecordingChanged, context,
                                 std::move(changed));
            },
        .syncClipboard = [&clipboard] { clipboard.syncClipboard(); },
        .startClipboardMonitoring = [&clipboard] { clipboard.startMonitoring(); },
        .stopClipboardMonitoring = [&clipboard] { clipboard.stopMonitoring(); },
    };
}
