/*
 * Makes three preference switches take effect: whether the program shows in the taskbar, whether
 * it is registered to start at login, and whether the clipboard is monitored. The AtLaunch methods
 * apply the stored values once. installObservers follows later changes key by key and puts save
 * failures on the status line. Clipboard monitoring also depends on being signed in, so it is
 * checked again on each sign-in change when ShellServices provides a way to watch for one.
 */
#include "shell/PreferenceEffects.h"

#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/LoginItems.h"
#include "platform/Platform.h"
#include "platform/TaskbarPresence.h"

namespace {

// Observers read the stored value through Preferences, so "true" in the file counts as true;
// no value, or one that is not a boolean, counts as false.
QMetaObject::Connection observe(Preferences& preferences, QObject* context, const QString& key,
                                std::function<void(bool)> apply) {
    // The connection is tied to context and ends with it; it holds `preferences` by reference, so
    // the preferences object must outlive the context. The key and the apply function are copied
    // into the handler.
    return QObject::connect(&preferences, &Preferences::changed, context,
                            [&preferences, key, apply = std::move(apply)](const QString& changed) {
                                // Changes to other keys are ignored; on a match the value is read
                                // again, not taken from the signal.
                                if (changed == key) {
                                    apply(preferences.storedBoolean(key).value_or(false));
                                }
                            });
}

}  // namespace

PreferenceEffects::PreferenceEffects(Preferences& preferences, ShellServices services,
                                     QObject* parent)
    : QObject(parent), m_preferences(preferences), m_services(std::move(services)) {}

void PreferenceEffects::applyTaskbarPresenceAtLaunch() {
    Platform::get<TaskbarPresence>().setShownInTaskbar(m_preferences.showInDockAtLaunch());
}

void PreferenceEffects::applyLaunchAtLoginAtLaunch() {
    applyLaunchAtLogin(m_preferences.launchAtLogin());
}

void PreferenceEffects::installObservers() {
    m_launchAtLoginObservation = observe(m_preferences, this, Preferences::launchAtLoginKey,
                                         [](bool enabled) { applyLaunchAtLogin(enabled); });
    m_showInDockObservation =
        observe(m_preferences, this, Preferences::showInDockKey,
                [](bool shown) { Platform::get<TaskbarPresence>().setShownInTaskbar(shown); });
    m_clipboardSyncObservation = observe(m_preferences, this, Preferences::clipboardSyncKey,
                                         [this](bool enabled) { applyClipboardSync(enabled); });
    // A failed save is shown on the status line, the same one DesktopMainView shows in its top
    // bar.
    connect(&m_preferences, &Preferences::saveFailed, this,
            [](const QString& message) { AppState::shared().setStatusMessage(message); });
}

void PreferenceEffects::applyClipboardSyncAtLaunch() {
    applyClipboardSync(m_preferences.clipboardSync());
    // Signed out, nothing is monitored; the switch keeps its value for the next sign-in.
    if (m_services.watchSignIn) {
        // On each sign-in change the stored switch is applied again: signing out stops monitoring,
        // and signing back in restarts it only if the switch is on.
        m_services.watchSignIn(this, [this] { applyClipboardSync(m_preferences.clipboardSync()); });
    }
}

void PreferenceEffects::applyLaunchAtLogin(bool enabled) {
    LoginItems& items = Platform::get<LoginItems>();
    if (enabled) {
        items.registerProgram();
    } else {
        items.unregisterProgram();
    }
}

void PreferenceEffects::applyClipboardSync(bool enabled) {
    // Both conditions are needed: the switch on while signed out still stops monitoring, and so
    // does the switch off while signed in.
    if (enabled && m_services.isSignedIn()) {
        m_services.startClipboardMonitoring();
    } else {
        m_services.stopClipboardMonitoring();
    }
}
