#pragma once

#include <QHash>

#include "platform/DesktopShortcuts.h"

// A desktop that registers shortcuts (or offers none): records each bind, answers with the
// triggers the test sets, and lets the test activate a shortcut.
class FakeDesktopShortcuts final : public DesktopShortcuts {
    Q_OBJECT

public:
    Support mode = Support::desktop;
    QList<QList<Shortcut>> binds;
    QHash<QString, QString> triggers;

    Support support() const override { return mode; }
    void bind(const QList<Shortcut>& shortcuts) override {
        binds.append(shortcuts);
        Q_EMIT changed();
    }
    QString trigger(const QString& id) const override { return triggers.value(id); }
    QString problem(const QString&) const override { return {}; }

    void activate(const QString& id) { Q_EMIT activated(id); }
    void announce(Support newMode) {
        mode = newMode;
        Q_EMIT changed();
    }
};
