#pragma once

#include <memory>

#include "platform/StatusItem.h"

class QMenu;
class QSystemTrayIcon;

// QSystemTrayIcon: the XEmbed tray or a StatusNotifierItem host, whichever the desktop has.
class QtStatusItem final : public StatusItem {
    Q_OBJECT

public:
    QtStatusItem();
    ~QtStatusItem() override;

    bool isAvailable() const override;
    void show(const QIcon& icon, const QString& toolTip, const QList<QAction*>& actions) override;
    void setToolTip(const QString& toolTip) override;

    // Where the icon is on screen; empty while no tray shows it.
    QRect geometry() const;

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
