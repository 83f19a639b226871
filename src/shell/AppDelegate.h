#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "shell/CommandLine.h"
#include "shell/DesktopPage.h"
#include "shell/FileSender.h"
#include "shell/GlobalShortcuts.h"
#include "shell/PreferenceEffects.h"
#include "shell/ProgramActions.h"
#include "shell/ShellServices.h"

class AuthService;
class StatusItem;
class TallyhandApp;

// Starts the program (the launch sequence), receives the links the desktop opens with it, and
// brings the main window to the front.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr int kStatusIconSize = 18;
    static constexpr int kShowMainWindowDelayMs = 200;

    // `services` must already be bound (creating them reads the stored session).
    AppDelegate(TallyhandApp& app, ShellServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence: taskbar presence, launch at login, the preference observers,
    // clipboard monitoring, the tray icon, the global shortcuts, and the main window (unless
    // `openWindow` is false) brought to the front 0.2 s later.
    void applicationDidFinishLaunching(bool openWindow = true);

    // Links handed to the program (at start or by a later start): only the first is handled.
    void openUrls(const QStringList& urls);

    // What a later start hands over (see SingleInstance): an action ("action", name), files to
    // send, links, or nothing (show the main window). Yields why it could not be done; nullopt
    // when done (files: once they are queued).
    std::optional<QString> handleMessage(const QStringList& message);

    // Queues the files for upload, one after another; they need a signed-in user as captures
    // do. Yields why not; nullopt once queued.
    std::optional<QString> sendFiles(const CommandLine::Sending& sending);

    // Brings the main window (or failing that another window of ours) to the front.
    void showMainWindow();
    // Brings the main window to the front on `page` (a click on a capture's notice).
    void showPage(DesktopPage page);
    void showPreferences();
    // Ends the program once a recording is closed and uploads under way have arrived (for a
    // few seconds at most).
    QCoro::Task<void> quit();

    ProgramActions& actions() { return m_actions; }

    static void applyLaunchAtLoginStatic(bool enabled);
    void registerGlobalHotkeys();

    // The tray icon; null until the launch created it, and when the platform has none.
    StatusItem* statusItem() const { return m_statusItem; }

private:
    void createStatusItem();
    // The icon, its tooltip and menu as the program's state is now: a red dot and the stop
    // first while recording.
    void showStatusItem();
    void onStatusItemClicked();
    // The program's name and how many captures wait to be sent; while recording, how to stop.
    QString statusToolTip() const;
    void handleCustomURL(const QString& url);
    QCoro::Task<void> completeSignIn(QString token);

    TallyhandApp& m_app;
    StatusItem* m_statusItem = nullptr;
    AuthService& m_authService;
    ShellServices m_services;
    ProgramActions m_actions;
    PreferenceEffects m_preferenceEffects;
    GlobalShortcuts m_globalShortcuts;
    FileSender m_fileSender;
    bool m_watchingStatus = false;
    QAction* m_statusSeparator = nullptr;
};
