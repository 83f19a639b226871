#pragma once

#include <QAction>

#include "platform/StatusItem.h"

// A tray icon that keeps what it was shown with and can be clicked by the test.
class FakeStatusItem final : public StatusItem {
    Q_OBJECT

public:
    int shows = 0;
    QIcon icon;
    QString toolTip;
    QList<QAction*> actions;

    bool isAvailable() const override { return true; }
    void show(const QIcon& shownIcon, const QString& shownToolTip,
              const QList<QAction*>& menuActions) override {
        ++shows;
        icon = shownIcon;
        toolTip = shownToolTip;
        actions = menuActions;
    }

    void setToolTip(const QString& shownToolTip) override { toolTip = shownToolTip; }

    void click() { Q_EMIT clicked(); }

    QAction* action(const QString& text) const {
        for (QAction* candidate : actions) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }
};
