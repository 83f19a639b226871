/*
 * Provides the fixture for the shell tests. SetUp installs a fake for each platform capability,
 * points the API address at a loopback HTTP server and builds a TallyhandApp whose page content is
 * plain widgets, so only shell behaviour is exercised. ServiceLog stands in for ShellServices:
 * bind() returns callbacks that log call names, keep sign-in, recording and upload state, and call
 * the registered watchers when a test changes that state. Tests store preferences first, then call
 * launch(), which builds the AppDelegate over a fresh binding and runs its finished-launching
 * step. TearDown resets Platform.
 */
#pragma once

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QCoroTimer>

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/DesktopServices.h"
#include "platform/DesktopShortcuts.h"
#include "platform/LoginItems.h"
#include "platform/Platform.h"
#include "platform/StatusItem.h"
#include "platform/TaskbarPresence.h"
#include "platform/linux/KeyGrabShortcuts.h"
#include "shell/AppDelegate.h"
#include "shell/ShellServices.h"
#include "shell/TallyhandApp.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeKeyMonitor.h"
#include "support/FakeLoginItems.h"
#include "support/FakeStatusItem.h"
#include "support/FakeTaskbarPresence.h"
#include "support/LoopbackHttpServer.h"

// Opens nothing; remembers what it was asked to open.
class RecordingDesktopServices final : public DesktopServices {
public:
    // URLs are kept in the order they were requested; accept is the result openUrl reports, so a
    // test can make opening fail.
    QList<QUrl> opened;
    bool accept = true;
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return accept;
    }
};

// The services the shell starts, as a log of calls ("screenshot", "startRecording", ...).
struct ServiceLog {
    QStringList calls;
    // Starts signed in, so launch-time effects see a user unless a test clears this before
    // launch().
    bool signedIn = true;
    bool recording = false;
    // Filled by the watch callbacks. The owner QObject passed to them is ignored, so watchers are
    // never removed and run in the order they registered.
    QList<std::function<void()>> signInWatchers;
    QList<std::function<void()>> recordingWatchers;
    ShellServices::Uploads uploads;
    int uploadResumes = 0;
    QList<std::function<void()>> uploadWatchers;

    // The value is set before the watchers run, so a watcher that calls isSignedIn reads the new
    // state; the same holds for uploads and recording below.
    void setSignedIn(bool now) {
        signedIn = now;
        for (const auto& watcher : signInWatchers) {
            watcher();
        }
    }

    void setUploads(ShellServices::Uploads now) {
        uploads = std::move(now);
        for (const auto& watcher : uploadWatchers) {
            watcher();
        }
    }

    void setRecording(bool now) {
        recording = now;
        for (const auto& watcher : recordingWatchers) {
            watcher();
        }
    }

    // The files sent, as "start drop /a", "end drop /a", "start upload /b to F", ...
    QStringList sent;

    // Each takes a moment, so that one started before the last has ended would show.
    static QCoro::Task<void> logSending(QStringList& log, QString what) {
        log.append(QStringLiteral("start ") + what);
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        log.append(QStringLiteral("end ") + what);
    }

    // Logs into calls and finishes at once, with no suspension.
    static QCoro::Task<void> logFinish(QStringList& log) {
        log.append(QStringLiteral("finishBeforeQuit"));
        co_return;
    }

    // Every callback captures this, so the ServiceLog must outlive anything that holds the
    // binding.
    ShellServices bind() {
        return ShellServices{
            .isSignedIn = [this] { return signedIn; },
            .watchSignIn =
                [this](QObject*, std::function<void()> changed) {
                    signInWatchers.append(std::move(changed));
                },
            .captureScreenshot = [this] { calls.append(QStringLiteral("screenshot")); },
            .captureFullScreen = [this] { calls.append(QStringLiteral("fullScreen")); },
            .captureWindow = [this] { calls.append(QStringLiteral("window")); },
            .isRecording = [this] { return recording; },
            .startRecording =
                [this] {
                    calls.append(QStringLiteral("startRecording"));
                    // Goes through setRecording so that the recording watchers fire just as they
                    // would for a real state change.
                    setRecording(true);
                },
            .stopRecording =
                [this] {
                    calls.append(QStringLiteral("stopRecording"));
                    setRecording(false);
                },
            .watchRecording =
                [this](QObject*, std::function<void()> changed) {
                    recordingWatchers.append(std::move(changed));
                },
            .uploads = [this] { return uploads; },
            .watchUploads =
                [this](QObject*, std::function<void()> changed) {
                    uploadWatchers.append(std::move(changed));
                },
            .resumeUploads = [this] { ++uploadResumes; },
            .syncClipboard = [this] { calls.append(QStringLiteral("syncClipboard")); },
            .dropFile =
                [this](QString path) { return logSending(sent, QStringLiteral("drop ") + path); },
            .uploadFile =
                [this](QString path, std::optional<QString> folderId) {
                    // An upload with no folder is logged as going "to root".
                    return logSending(sent, QStringLiteral("upload ") + path +
                                                QStringLiteral(" to ") +
                                                folderId.value_or(QStringLiteral("root")));
                },
            .finishBeforeQuit = [this] { return logFinish(calls); },
            .startClipboardMonitoring = [this] { calls.append(QStringLiteral("startMonitoring")); },
            .stopClipboardMonitoring = [this] { calls.append(QStringLiteral("stopMonitoring")); },
        };
    }
};

// Every desktop capability faked, the service on a loopback server, and the windows declared.
// The delegate is created by the test (after it has stored the preferences it needs).
class ShellFixture : public testing::Test {
protected:
    void SetUp() override {
        // The fakes are installed before the app is built, so the app can find them.
        Platform::install<CredentialStore>(credentials);
        Platform::install<DesktopServices>(desktop);
        Platform::install<TaskbarPresence>(taskbar);
        Platform::install<LoginItems>(loginItems);
        Platform::install<DesktopShortcuts>(std::make_shared<KeyGrabShortcuts>(keyMonitor));
        Platform::install<StatusItem>(statusItem);
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        // The shell alone: the pages have tests of their own.
        app = std::make_unique<TallyhandApp>([](QWidget* window) { return new QWidget(window); },
                                             [this](QWidget* window) {
                                                 ++preferencesContentMade;
                                                 return new QWidget(window);
                                             });
    }

    // Platform implementations may hold display resources: released while the application lives.
    void TearDown() override { Platform::reset(); }

    // A second call replaces and destroys the earlier delegate. Each call binds the log anew,
    // which adds another set of watchers to it.
    AppDelegate& launch() {
        launched = std::make_unique<AppDelegate>(*app, services.bind());
        launched->applicationDidFinishLaunching();
        return *launched;
    }

    // As a member, the server is constructed before SetUp runs, so its baseUrl is ready for the
    // preference write.
    testing_support::LoopbackHttpServer server;
    std::shared_ptr<FakeCredentialStore> credentials = std::make_shared<FakeCredentialStore>();
    std::shared_ptr<RecordingDesktopServices> desktop =
        std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<FakeTaskbarPresence> taskbar = std::make_shared<FakeTaskbarPresence>();
    std::shared_ptr<FakeLoginItems> loginItems = std::make_shared<FakeLoginItems>();
    std::shared_ptr<FakeKeyMonitor> keyMonitor = std::make_shared<FakeKeyMonitor>();
    std::shared_ptr<FakeStatusItem> statusItem = std::make_shared<FakeStatusItem>();
    ServiceLog services;
    std::unique_ptr<TallyhandApp> app;
    int preferencesContentMade = 0;
    // Declared last, so the delegate is destroyed before services and app, which it refers to.
    std::unique_ptr<AppDelegate> launched;
};
