#pragma once

#include <QSet>

#include "platform/Notifications.h"

// Notifications through the desktop's notification service (org.freedesktop.Notifications).
// Only answers about our own notices, from the service itself, are passed on.
class DBusNotifications final : public Notifications {
    Q_OBJECT

public:
    DBusNotifications();

    QCoro::Task<std::optional<quint32>> show(Notice notice) override;
    void close(quint32 id) override;

private Q_SLOTS:
    void onActionInvoked(quint32 id, const QString& key);
    void onClosed(quint32 id, quint32 reason);

private:
    QSet<quint32> m_shown;
};
