#pragma once

#include <QMetaObject>
#include <QObject>

#include "shell/ShellServices.h"

class Preferences;

// The three preferences that act on the desktop rather than on a page: "showInDock" (taskbar
// presence), "launchAtLogin" (the autostart entry) and "clipboardSync" (the clipboard monitor).
// Applied once at launch and again on every write of the key, whoever writes it.
class PreferenceEffects : public QObject {
    Q_OBJECT

public:
    PreferenceEffects(Preferences& preferences, ShellServices services, QObject* parent = nullptr);

    // Launch: taskbar presence from "showInDock" (absent: shown).
    void applyTaskbarPresenceAtLaunch();
    // Launch: the login item matches "launchAtLogin" (absent: off).
    void applyLaunchAtLoginAtLaunch();
    // Listens to the three keys from now on, and puts a settings write the disk refused on the
    // status line; installing fires nothing.
    void installObservers();
    // Launch: clipboard monitoring follows "clipboardSync" (absent: off) while a user is signed
    // in, from now on also as users sign in and out.
    void applyClipboardSyncAtLaunch();

    // Registers or unregisters the login item; a failure is ignored.
    static void applyLaunchAtLogin(bool enabled);

private:
    void applyClipboardSync(bool enabled);

    Preferences& m_preferences;
    ShellServices m_services;
    QMetaObject::Connection m_launchAtLoginObservation;
    QMetaObject::Connection m_showInDockObservation;
    QMetaObject::Connection m_clipboardSyncObservation;
};
