/*
 * Maps system-wide key presses from a KeyMonitor to recording, clipboard and screenshot commands
 * on ShellServices. registerWith connects the monitor's keyPressed signal to handleKeyPress and
 * then starts it. handleKeyPress ignores keys while the program itself is active, translates the
 * rest through actionFor, and calls the matching service.
 */
#include "app/GlobalShortcuts.h"

#include <QGuiApplication>

std::optional<GlobalShortcuts::Action> GlobalShortcuts::actionFor(quint32 keyCode,
                                                                  KeyMonitor::Modifiers modifiers) {
    // Both Super and Shift must be held; testFlag only checks presence, so an extra Control or Alt
    // does not stop a match.
    if (!modifiers.testFlag(KeyMonitor::Modifier::super) ||
        !modifiers.testFlag(KeyMonitor::Modifier::shift)) {
        return std::nullopt;
    }
    switch (keyCode) {
        case kKeyR:
            return Action::toggleRecording;
        case kKeyC:
            return Action::syncClipboard;
        case kKeyS:
            return Action::screenshot;
        default:
            return std::nullopt;
    }
}

GlobalShortcuts::GlobalShortcuts(ShellServices services, std::function<bool()> isProgramActive,
                                 QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_isProgramActive(std::move(isProgramActive)) {
    // Without a predicate, "active" means Qt reports the application state as ApplicationActive.
    if (!m_isProgramActive) {
        m_isProgramActive = [] {
            return QGuiApplication::applicationState() == Qt::ApplicationActive;
        };
    }
}

void GlobalShortcuts::registerWith(KeyMonitor& monitor) {
    // Connected before start, so the first press the monitor reports already has a receiver.
    connect(&monitor, &KeyMonitor::keyPressed, this, &GlobalShortcuts::handleKeyPress);
    monitor.start();
}

void GlobalShortcuts::handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers) {
    // The keys went to our own window, which handles them itself.
    if (m_isProgramActive()) {
        return;
    }
    const std::optional<Action> action = actionFor(keyCode, modifiers);
    if (!action) {
        return;
    }
    switch (*action) {
        case Action::toggleRecording:
            if (m_services.isRecording()) {
                m_services.stopRecording();
            } else {
                m_services.startRecording();
            }
            break;
        case Action::syncClipboard:
            m_services.syncClipboard();
            break;
        case Action::screenshot:
            m_services.captureScreenshot();
            break;
    }
}
