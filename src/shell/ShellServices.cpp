/*
 * Builds the shell's table of actions from the program's shared service objects, so the shell only
 * sees plain callables. It first wires sign-in changes to the capture service: signing out drops
 * local capture copies, signing in sends what was waiting. Each entry captures a reference to a
 * shared service and forwards one call or one signal subscription to it. The drop and file
 * services are looked up inside their entries, so they are reached only when a drop or upload is
 * first asked for.
 */
#include "shell/ShellServices.h"

#include "account/AuthService.h"
#include "capture/CaptureService.h"
#include "clipboard/ClipboardMonitor.h"
#include "drop/FileDropService.h"
#include "files/FileService.h"

ShellServices ShellServices::fromSharedServices() {
    AuthService& auth = AuthService::shared();
    CaptureService& capture = CaptureService::shared();
    ClipboardMonitor& clipboard = ClipboardMonitor::shared();
    // The local copies of the user's captures go with the sign-out.
    // The local copies of the user's captures go with the sign-out; captures that waited for a
    // sign-in go with the next one.
    QObject::connect(&auth, &AuthService::isAuthenticatedChanged, &capture, [&auth, &capture] {
        if (!auth.isAuthenticated()) {
            capture.forgetLocalCopies();
        } else {
            capture.sendWaiting();
        }
    });
    // The services catch every failure themselves; their tasks run on without a waiter.
    return ShellServices{
        .isSignedIn = [&auth] { return auth.isAuthenticated(); },
        .watchSignIn =
            [&auth](QObject* context, std::function<void()> changed) {
                // Tying the connection to `context` ends it when that object is destroyed, so
                // callers need no explicit disconnect.
                QObject::connect(&auth, &AuthService::isAuthenticatedChanged, context,
                                 std::move(changed));
            },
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
        .uploads =
            [&capture] {
                // With no upload in progress, `sending` stays empty and `percent` stays 0, which
                // the header's field comments read as "none".
                ShellServices::Uploads uploads;
                uploads.waiting = capture.waitingCaptures().size();
                if (const auto progress = capture.uploadProgress()) {
                    uploads.sending = progress->uploadName;
                    uploads.percent = progress->percent;
                }
                return uploads;
            },
        .watchUploads =
            [&capture](QObject* context, std::function<void()> changed) {
                // The same callback serves two signals, so the first connection takes a copy and
                // only the second may move it.
                QObject::connect(&capture, &CaptureService::waitingCapturesChanged, context,
                                 changed);
                QObject::connect(&capture, &CaptureService::uploadProgressed, context,
                                 std::move(changed));
            },
        .resumeUploads = [&capture] { capture.resumeUploads(); },
        .syncClipboard = [&clipboard] { clipboard.syncClipboard(); },
        .dropFile =
            [](QString path) {
                // The drop service takes a URL, so the plain path is turned into a file URL first.
                return FileDropService::shared().uploadFileFromURL(QUrl::fromLocalFile(path));
            },
        .uploadFile =
            [](QString path, std::optional<QString> folderId) {
                return FileService::shared().uploadFile(std::move(path), std::move(folderId));
            },
        .finishBeforeQuit = [&capture] { return capture.finishBeforeQuit(); },
        .startClipboardMonitoring = [&clipboard] { clipboard.startMonitoring(); },
        .stopClipboardMonitoring = [&clipboard] { clipboard.stopMonitoring(); },
    };
}
