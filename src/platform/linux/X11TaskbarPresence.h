#pragma once

#include <QObject>

#include "platform/TaskbarPresence.h"

class QWidget;

// `_NET_WM_STATE_SKIP_TASKBAR` on the program's top-level windows. A window manager clears
// `_NET_WM_STATE` when a window is hidden, so the state is written again before every show;
// windows already on screen are changed through the window manager. Does nothing when the
// program does not run on X11.
class X11TaskbarPresence final : public QObject, public TaskbarPresence {
    Q_OBJECT

public:
    // Watches every window of the application from now on.
    X11TaskbarPresence();

    void setShownInTaskbar(bool shown) override;
    bool isShownInTaskbar() const override { return m_shown; }
    bool canHideFromTaskbar() const override { return true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void writeUnmappedState(QWidget* window) const;
    void requestMappedState(QWidget* window) const;

    bool m_shown = true;
};
