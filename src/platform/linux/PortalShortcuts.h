#pragma once

#include <QCoroTask>
#include <QDBusMessage>
#include <QHash>
#include <QVariantMap>

#include "platform/DesktopShortcuts.h"

// Shortcuts registered with the desktop through the GlobalShortcuts portal, where the desktop
// has one (checked when binding): the desktop assigns the keys, preferring ours, and the user
// changes them in its settings. The portal session lasts as long as this object. Without the
// portal, support() is `commands`.
class PortalShortcuts final : public DesktopShortcuts {
    Q_OBJECT

public:
    explicit PortalShortcuts(QObject* parent = nullptr);
    ~PortalShortcuts() override;

    Support support() const override { return m_support; }
    void bind(const QList<Shortcut>& shortcuts) override;
    QString trigger(const QString& id) const override { return m_triggers.value(id); }
    QString problem(const QString&) const override { return {}; }

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    QCoro::Task<void> registerWithDesktop(QList<Shortcut> shortcuts);
    void takeTriggers(const QVariant& described);
    void setSupport(Support support);

    Support m_support = Support::commands;
    QString m_session;
    QHash<QString, QString> m_triggers;
    int m_generation = 0;
};
