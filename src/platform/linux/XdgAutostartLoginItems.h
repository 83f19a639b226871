#pragma once

#include <QString>

#include "platform/LoginItems.h"

// The XDG autostart entry: a desktop file in $XDG_CONFIG_HOME/autostart that the desktop runs
// at login. Registering writes it, unregistering removes it.
class XdgAutostartLoginItems final : public LoginItems {
public:
    // `program`: the absolute path started at login. `entryPath`: where the entry lives; empty
    // means "$XDG_CONFIG_HOME/autostart/tallyhand.desktop".
    explicit XdgAutostartLoginItems(QString program, QString entryPath = {});

    bool registerProgram() override;
    bool unregisterProgram() override;
    bool isRegistered() const override;

    const QString& entryPath() const { return m_entryPath; }

    // The entry's text, valid for desktop-file-validate.
    static QByteArray entryText(const QString& program);

private:
    QString m_program;
    QString m_entryPath;
};
