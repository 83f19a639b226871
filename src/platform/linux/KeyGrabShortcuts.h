#pragma once

#include <memory>

#include "platform/DesktopShortcuts.h"

// Shortcuts taken directly on their preferred keys through a `KeyMonitor` (X11 key grabs).
// Shortcuts without preferred keys are not taken. A press counts when it holds at least the
// shortcut's modifiers, so a stray Alt or Ctrl held with them does not swallow it.
class KeyGrabShortcuts final : public DesktopShortcuts {
    Q_OBJECT

public:
    explicit KeyGrabShortcuts(std::shared_ptr<KeyMonitor> monitor, QObject* parent = nullptr);

    Support support() const override;
    void bind(const QList<Shortcut>& shortcuts) override;
    QString trigger(const QString& id) const override;
    QString problem(const QString& id) const override;

private:
    void handleKeyPress(quint32 keyCode, KeyMonitor::Modifiers modifiers);
    const Shortcut* find(const QString& id) const;

    std::shared_ptr<KeyMonitor> m_monitor;
    QList<Shortcut> m_shortcuts;
};
