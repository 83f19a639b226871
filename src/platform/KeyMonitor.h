#pragma once

#include <QFlags>
#include <QObject>

// Watches the key presses that go to any program on the desktop, without taking them away from
// it. Keys are physical positions (the X keycode on the standard evdev layout), so a shortcut
// stays on the same key whatever the keyboard layout.
class KeyMonitor : public QObject {
    Q_OBJECT

public:
    enum class Modifier { shift = 0x1, control = 0x2, alt = 0x4, super = 0x8 };
    Q_DECLARE_FLAGS(Modifiers, Modifier)

    using QObject::QObject;

    // False when the desktop offers no way to watch keys (no X display, no RECORD extension);
    // `start` then does nothing.
    virtual bool isAvailable() const = 0;

    // From then on, until the monitor is destroyed, every key press arrives as `keyPressed` on
    // the thread that owns the monitor. Starting twice keeps one watch.
    virtual void start() = 0;

Q_SIGNALS:
    // `modifiers`: the modifier keys held when the key went down (Caps Lock and Num Lock left out).
    void keyPressed(quint32 keyCode, KeyMonitor::Modifiers modifiers);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KeyMonitor::Modifiers)
