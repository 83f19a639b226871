#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QAction;

// The program's icon in the desktop's system tray.
class StatusItem : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a tray is there to show the icon right now. The icon is shown as soon as a tray
    // appears, so callers only use this to tell the user.
    virtual bool isAvailable() const = 0;

    // Puts the icon into the tray: `actions` form its context menu (right click); the actions
    // stay owned by the caller.
    virtual void show(const QIcon& icon, const QString& toolTip,
                      const QList<QAction*>& actions) = 0;

    // Changes the text shown when the pointer rests on the icon.
    virtual void setToolTip(const QString& toolTip) = 0;

Q_SIGNALS:
    // A left click (or activation from the keyboard) on the icon.
    void clicked();
};
