#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "platform/KeyMonitor.h"

class ProgramActions;

// The three global shortcuts: Super+Shift+S (capture an area), Super+Shift+R (start or stop a
// recording), Super+Shift+C (sync the clipboard), each a program action, on the physical keys
// whatever the layout. Other modifiers held as well do not matter. Key presses are only watched,
// never taken, and ignored while Tallyhand itself is the active application.
class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    // X keycodes of the standard evdev layout.
    static constexpr quint32 kKeyS = 39;
    static constexpr quint32 kKeyR = 27;
    static constexpr quint32 kKeyC = 54;

    // The name of the program action a key press stands for.
    static std::optional<QString> actionFor(quint32 keyCode, KeyMonitor::Modifiers modifiers);

    // `isProgramActive`: whether one of our windows has the focus; by default the Qt
    // application state.
    GlobalShortcuts(ProgramActions& actions, std::function<bool()> isProgramActive = {},
                    QObject* parent = nullptr);

    // Starts watching `monitor`; it must outlive this object. Once is enough.
    void registerWith(KeyMonitor& monitor);

    void handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers);

private:
    ProgramActions& m_actions;
    std::function<bool()> m_isProgramActive;
};
