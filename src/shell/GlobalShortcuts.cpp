/*
 * Declares the program's global shortcuts and hands them to the desktop's shortcut service. When
 * the service reports an activated id, the id is checked against the same list and forwarded to
 * ProgramActions. Ids are program action names, so activation and triggering share one key.
 */
#include "shell/GlobalShortcuts.h"

#include <algorithm>

#include "shell/ProgramActions.h"

// Built anew on each call. The screen and window captures carry no keys (nullopt), so on desktops
// that let the user choose keys they can still be bound.
QList<DesktopShortcuts::Shortcut> GlobalShortcuts::shortcuts() {
    const KeyMonitor::Modifiers superShift =
        KeyMonitor::Modifiers(KeyMonitor::Modifier::super) | KeyMonitor::Modifier::shift;
    using Keys = DesktopShortcuts::Keys;
    return {
        {ProgramActions::kCaptureArea, QStringLiteral("Area screenshot"),
         Keys{{kKeyS, superShift}, QStringLiteral("S")}},
        {ProgramActions::kRecord, QStringLiteral("Screen recording"),
         Keys{{kKeyR, superShift}, QStringLiteral("R")}},
        {ProgramActions::kSyncClipboard, QStringLiteral("Sync clipboard"),
         Keys{{kKeyC, superShift}, QStringLiteral("C")}},
        {ProgramActions::kCaptureScreen, QStringLiteral("Full-screen screenshot"), std::nullopt},
        {ProgramActions::kCaptureWindow, QStringLiteral("Window screenshot"), std::nullopt},
    };
}

GlobalShortcuts::GlobalShortcuts(ProgramActions& actions, QObject* parent)
    : QObject(parent), m_actions(actions) {}

void GlobalShortcuts::registerWith(DesktopShortcuts& desktop) {
    // Connected before binding, so no activation that follows the bind can be missed.
    connect(&desktop, &DesktopShortcuts::activated, this, &GlobalShortcuts::handleActivation);
    desktop.bind(shortcuts());
}

void GlobalShortcuts::handleActivation(const QString& id) {
    // Only ids from this list reach ProgramActions; any other id coming from the desktop is
    // ignored.
    const QList<DesktopShortcuts::Shortcut> known = shortcuts();
    if (std::any_of(
            known.cbegin(), known.cend(),
            [&id](const DesktopShortcuts::Shortcut& shortcut) { return shortcut.id == id; })) {
        m_actions.trigger(id);
    }
}
