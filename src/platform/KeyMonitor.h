#pragma once

#include <QFlags>
#include <QList>
#include <QObject>

// Takes a few key chords for the program on the whole desktop, in every window (the program's
// own included): a press of one reaches the program instead of the window it was typed into.
// Keys are physical positions (the X keycode on the standard evdev layout), so a shortcut stays
// on the same key whatever the keyboard layout.
class KeyMonitor : public QObject {
    Q_OBJECT

public:
    enum class Modifier { shift = 0x1, control = 0x2, alt = 0x4, super = 0x8 };
    Q_DECLARE_FLAGS(Modifiers, Modifier)

    struct Chord {
        quint32 keyCode = 0;
        Modifiers modifiers;
        bool operator==(const Chord& other) const = default;
    };

    using QObject::QObject;

    // False when the desktop offers no way to take keys (no X display); `grab` then does nothing.
    virtual bool isAvailable() const = 0;

    // Takes exactly these chords (whatever the Caps Lock and Num Lock state), in place of any
    // taken before, until the monitor is destroyed. A chord another program holds stays with it
    // and is listed by `refused`.
    virtual void grab(const QList<Chord>& chords) = 0;
    virtual QList<Chord> refused() const = 0;

Q_SIGNALS:
    // A taken chord was pressed. `modifiers`: those held (Caps Lock and Num Lock left out).
    void keyPressed(quint32 keyCode, KeyMonitor::Modifiers modifiers);
    void refusedChanged();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KeyMonitor::Modifiers)
