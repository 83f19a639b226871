#pragma once

#include <functional>

class QObject;

// What the application shell starts in the services: the program's actions and the clipboard
// sync that a preference switches. `fromSharedServices` binds them to the program's services;
// tests bind them to recorders of their own.
struct ShellServices {
    std::function<void()> captureScreenshot;
    std::function<void()> captureFullScreen;
    std::function<void()> captureWindow;
    std::function<bool()> isRecording;
    std::function<void()> startRecording;
    std::function<void()> stopRecording;
    // Calls `changed` whenever a recording starts or ends, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchRecording;
    std::function<void()> syncClipboard;
    std::function<void()> startClipboardMonitoring;
    std::function<void()> stopClipboardMonitoring;

    // Creates AuthService, CaptureService and ClipboardMonitor (in that order) and binds to them.
    static ShellServices fromSharedServices();
};
