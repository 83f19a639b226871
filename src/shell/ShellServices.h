#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <QCoroTask>

class QObject;

// What the application shell starts in the services: the program's actions and the clipboard
// sync that a preference switches. `fromSharedServices` binds them to the program's services;
// tests bind them to recorders of their own.
struct ShellServices {
    // Whether a user is signed in; capturing, recording and clipboard sync need one.
    std::function<bool()> isSignedIn;
    // Calls `changed` whenever the sign-in state changes, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchSignIn;
    std::function<void()> captureScreenshot;
    std::function<void()> captureFullScreen;
    std::function<void()> captureWindow;
    std::function<bool()> isRecording;
    std::function<void()> startRecording;
    std::function<void()> stopRecording;
    // Calls `changed` whenever a recording starts or ends, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchRecording;
    // The captures waiting in the outbox, and the one being sent.
    struct Uploads {
        qsizetype waiting = 0;
        QString sending;  // its file name; empty: none
        int percent = 0;
    };
    std::function<Uploads()> uploads;
    // Calls `changed` whenever they change, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchUploads;
    // At start: sends what an earlier run left waiting.
    std::function<void()> resumeUploads;
    std::function<void()> syncClipboard;
    // Upload a local file as a drop, or into the cloud files (into the root without a folder),
    // as the pages do; each ends when its upload has. They never throw.
    std::function<QCoro::Task<void>(QString path)> dropFile;
    std::function<QCoro::Task<void>(QString path, std::optional<QString> folderId)> uploadFile;
    // Ends once work that must not be lost by quitting is done or put aside.
    std::function<QCoro::Task<void>()> finishBeforeQuit;
    std::function<void()> startClipboardMonitoring;
    std::function<void()> stopClipboardMonitoring;

    // Creates AuthService, CaptureService and ClipboardMonitor (in that order) and binds to them
    // (and to the drop and file services, created when first used).
    static ShellServices fromSharedServices();
};
