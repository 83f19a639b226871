#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "platform/KeyMonitor.h"

// The program's global shortcuts, in the way the desktop session lets a program have them:
// taken directly on the keys (X11), registered with the desktop, which lets the user choose the
// keys (the GlobalShortcuts portal), or not at all (the user binds the program's command-line
// actions in the desktop's keyboard settings instead).
class DesktopShortcuts : public QObject {
    Q_OBJECT

public:
    struct Keys {
        KeyMonitor::Chord chord;  // the physical key and the modifiers
        QString key;              // the key's name as printed on it ("S")
    };

    struct Shortcut {
        QString id;           // stable: the desktop keeps the user's keys under it
        QString description;  // what it does, as the desktop lists it
        std::optional<Keys> preferred;
    };

    enum class Support { keys, desktop, commands };

    using QObject::QObject;

    virtual Support support() const = 0;

    // Replaces the shortcuts bound before; `changed` tells when the outcome is known.
    virtual void bind(const QList<Shortcut>& shortcuts) = 0;

    // What the user presses for the shortcut now ("Super+Shift+S"); empty when nothing.
    virtual QString trigger(const QString& id) const = 0;

    // Why the shortcut does not work as bound (its keys are another program's); empty when fine.
    virtual QString problem(const QString& id) const = 0;

    // "Super+Shift+S": the modifiers in a fixed order, then the key.
    static QString label(const Keys& keys);
    // "LOGO+SHIFT+s": the notation desktops take preferred triggers in.
    static QString portalTrigger(const Keys& keys);

Q_SIGNALS:
    void activated(const QString& id);
    void changed();
};
