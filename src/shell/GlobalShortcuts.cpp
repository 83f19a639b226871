#include "shell/GlobalShortcuts.h"

#include "shell/ProgramActions.h"

QList<KeyMonitor::Chord> GlobalShortcuts::chords() {
    const KeyMonitor::Modifiers superShift =
        KeyMonitor::Modifiers(KeyMonitor::Modifier::super) | KeyMonitor::Modifier::shift;
    return {{kKeyS, superShift}, {kKeyR, superShift}, {kKeyC, superShift}};
}

QString GlobalShortcuts::label(quint32 keyCode) {
    const char* letter = keyCode == kKeyS ? "S" : keyCode == kKeyR ? "R" : "C";
    return QStringLiteral("Super+Shift+") + QLatin1String(letter);
}

std::optional<QString> GlobalShortcuts::actionFor(quint32 keyCode,
                                                  KeyMonitor::Modifiers modifiers) {
    if (!modifiers.testFlag(KeyMonitor::Modifier::super) ||
        !modifiers.testFlag(KeyMonitor::Modifier::shift)) {
        return std::nullopt;
    }
    switch (keyCode) {
        case kKeyR:
            return ProgramActions::kRecord;
        case kKeyC:
            return ProgramActions::kSyncClipboard;
        case kKeyS:
            return ProgramActions::kCaptureArea;
        default:
            return std::nullopt;
    }
}

GlobalShortcuts::GlobalShortcuts(ProgramActions& actions, QObject* parent)
    : QObject(parent), m_actions(actions) {}

void GlobalShortcuts::registerWith(KeyMonitor& monitor) {
    connect(&monitor, &KeyMonitor::keyPressed, this, &GlobalShortcuts::handleKeyPress);
    monitor.grab(chords());
}

void GlobalShortcuts::handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers) {
    if (const std::optional<QString> action = actionFor(keyCode, modifiers)) {
        m_actions.trigger(*action);
    }
}
