#pragma once

#include <QList>
#include <QObject>

#include "platform/DesktopShortcuts.h"

class ProgramActions;

// The program's global shortcuts, each a program action: Super+Shift+S (capture an area),
// Super+Shift+R (start or stop a recording), Super+Shift+C (sync the clipboard), on the physical
// keys whatever the layout; capture screen and capture window have no keys of their own, for
// desktops that let the user choose keys. The desktop session decides how they are taken.
class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    // X keycodes of the standard evdev layout.
    static constexpr quint32 kKeyS = 39;
    static constexpr quint32 kKeyR = 27;
    static constexpr quint32 kKeyC = 54;

    // Ids are the program actions' names.
    static QList<DesktopShortcuts::Shortcut> shortcuts();

    explicit GlobalShortcuts(ProgramActions& actions, QObject* parent = nullptr);

    // Binds the shortcuts through `desktop`, which must outlive this object. Once is enough.
    void registerWith(DesktopShortcuts& desktop);

private:
    void handleActivation(const QString& id);

    ProgramActions& m_actions;
};
