/*
 * Shows one tray icon with a context menu, both owned here. Each show() call replaces the menu's
 * actions, and only a plain trigger of the icon emits clicked().
 */
#include "platform/linux/QtStatusItem.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

QtStatusItem::QtStatusItem()
    : m_menu(std::make_unique<QMenu>()), m_icon(std::make_unique<QSystemTrayIcon>()) {
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Double clicks, middle clicks and context requests emit nothing.
                if (reason == QSystemTrayIcon::Trigger) {
                    Q_EMIT clicked();
                }
            });
}

QtStatusItem::~QtStatusItem() = default;

bool QtStatusItem::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtStatusItem::show(const QIcon& icon, const QString& toolTip, const QList<QAction*>& actions) {
    m_menu->clear();
    m_menu->addActions(actions);
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    // No actions means no context menu at all, not an empty one.
    m_icon->setContextMenu(actions.isEmpty() ? nullptr : m_menu.get());
    m_icon->show();
}

QRect QtStatusItem::geometry() const {
    return m_icon->geometry();
}

void QtStatusItem::setToolTip(const QString& toolTip) {
    m_icon->setToolTip(toolTip);
}
