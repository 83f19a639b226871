/*
 * Global shortcuts on X11 built on a KeyMonitor. bind() stores the shortcuts and asks the monitor
 * to grab each preferred chord. The monitor's key presses are matched back to a stored shortcut
 * and re-emitted as its id, and its refusedChanged becomes changed. trigger() and problem() look
 * the id up in the stored list, and the monitor's refused chords turn into a message for that
 * shortcut.
 */
#include "platform/linux/KeyGrabShortcuts.h"

#include <algorithm>

KeyGrabShortcuts::KeyGrabShortcuts(std::shared_ptr<KeyMonitor> monitor, QObject* parent)
    : DesktopShortcuts(parent), m_monitor(std::move(monitor)) {
    connect(m_monitor.get(), &KeyMonitor::keyPressed, this, &KeyGrabShortcuts::handleKeyPress);
    connect(m_monitor.get(), &KeyMonitor::refusedChanged, this, &DesktopShortcuts::changed);
}

DesktopShortcuts::Support KeyGrabShortcuts::support() const {
    // Without a working monitor, shortcuts can only be run as commands, not taken on keys.
    return m_monitor->isAvailable() ? Support::keys : Support::commands;
}

void KeyGrabShortcuts::bind(const QList<Shortcut>& shortcuts) {
    m_shortcuts = shortcuts;
    QList<KeyMonitor::Chord> chords;
    for (const Shortcut& shortcut : shortcuts) {
        if (shortcut.preferred) {
            // Shortcuts with no preferred keys stay in m_shortcuts but are never grabbed, so they
            // can never match a press.
            chords.append(shortcut.preferred->chord);
        }
    }
    m_monitor->grab(chords);
    Q_EMIT changed();
}

const DesktopShortcuts::Shortcut* KeyGrabShortcuts::find(const QString& id) const {
    const auto found = std::find_if(m_shortcuts.cbegin(), m_shortcuts.cend(),
                                    [&id](const Shortcut& shortcut) { return shortcut.id == id; });
    return found == m_shortcuts.cend() ? nullptr : &*found;
}

QString KeyGrabShortcuts::trigger(const QString& id) const {
    const Shortcut* shortcut = find(id);
    // Empty when the id is unknown, the shortcut has no preferred keys, or keys cannot be taken at
    // all.
    return shortcut && shortcut->preferred && support() == Support::keys
               ? label(*shortcut->preferred)
               : QString();
}

QString KeyGrabShortcuts::problem(const QString& id) const {
    const Shortcut* shortcut = find(id);
    if (!shortcut || !shortcut->preferred) {
        return {};
    }
    const QList<KeyMonitor::Chord> refused = m_monitor->refused();
    return refused.contains(shortcut->preferred->chord)
               ? label(*shortcut->preferred) + QStringLiteral(" is used by another program")
               : QString();
}

void KeyGrabShortcuts::handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers) {
    for (const Shortcut& shortcut : std::as_const(m_shortcuts)) {
        // Superset test. For a chord of Ctrl+Shift, a press holding Ctrl+Shift+Alt gives
        // (modifiers & chord) == chord and matches, but a press of Ctrl alone does not. The first
        // matching shortcut in list order wins.
        if (shortcut.preferred && shortcut.preferred->chord.keyCode == keyCode &&
            (modifiers & shortcut.preferred->chord.modifiers) ==
                shortcut.preferred->chord.modifiers) {
            Q_EMIT activated(shortcut.id);
            return;
        }
    }
}
