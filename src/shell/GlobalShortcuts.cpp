#include "shell/GlobalShortcuts.h"

#include <QGuiApplication>

#include "shell/ProgramActions.h"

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

GlobalShortcuts::GlobalShortcuts(ProgramActions& actions, std::function<bool()> isProgramActive,
                                 QObject* parent)
    : QObject(parent), m_actions(actions), m_isProgramActive(std::move(isProgramActive)) {
    if (!m_isProgramActive) {
        m_isProgramActive = [] {
            return QGuiApplication::applicationState() == Qt::ApplicationActive;
        };
    }
}

void GlobalShortcuts::registerWith(KeyMonitor& monitor) {
    connect(&monitor, &KeyMonitor::keyPressed, this, &GlobalShortcuts::handleKeyPress);
    monitor.start();
}

void GlobalShortcuts::handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers) {
    // The keys went to our own window, which handles them itself.
    if (m_isProgramActive()) {
        return;
    }
    if (const std::optional<QString> action = actionFor(keyCode, modifiers)) {
        m_actions.trigger(*action);
    }
}
