#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "platform/KeyMonitor.h"

class ProgramActions;

// The three global shortcuts: Super+Shift+S (capture an area), Super+Shift+R (start or stop a
// recording), Super+Shift+C (sync the clipboard), each a program action, on the physical keys
// whatever the layout, in every window, Tallyhand's own included.
class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    // X keycodes of the standard evdev layout.
    static constexpr quint32 kKeyS = 39;
    static constexpr quint32 kKeyR = 27;
    static constexpr quint32 kKeyC = 54;

    // The three chords, as grabbed.
    static QList<KeyMonitor::Chord> chords();
    // "Super+Shift+S" for the S key.
    static QString label(quint32 keyCode);

    // The name of the program action a key press stands for.
    static std::optional<QString> actionFor(quint32 keyCode, KeyMonitor::Modifiers modifiers);

    explicit GlobalShortcuts(ProgramActions& actions, QObject* parent = nullptr);

    // Takes the chords through `monitor`, which must outlive this object. Once is enough.
    void registerWith(KeyMonitor& monitor);

    void handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers);

private:
    ProgramActions& m_actions;
};
