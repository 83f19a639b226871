#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "app/GlobalShortcuts.h"
#include "app/PreferenceEffects.h"
#include "app/ShellServices.h"

class AuthService;
class QAction;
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
    // clipboard monitoring, the tray icon, the global shortcuts, and the main window 0.2 s later.
    void applicationDidFinishLaunching();

    // Links handed to the program (at start or by a later start): only the first is handled.
    void openUrls(const QStringList& urls);

    // Brings the main window (or failing that another window of ours) to the front.
    void showMainWindow();
    void showPreferences();

    static void applyLaunchAtLoginStatic(bool enabled);
    void registerGlobalHotkeys();

    // The tray icon; null until the launch created it, and when the platform has none.
    StatusItem* statusItem() const { return m_statusItem; }

private:
    void createStatusItem();
    void handleCustomURL(const QString& url);
    QCoro::Task<void> completeSignIn(QString token);

    TallyhandApp& m_app;
    StatusItem* m_statusItem = nullptr;
    AuthService& m_authService;
    ShellServices m_services;
    PreferenceEffects m_preferenceEffects;
    GlobalShortcuts m_globalShortcuts;
    QAction* m_showAction = nullptr;
    QAction* m_preferencesAction = nullptr;
    QAction* m_quitAction = nullptr;
};
