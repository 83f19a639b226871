#pragma once

#include "platform/TaskbarPresence.h"

// A Wayland session has no way for a program to leave the taskbar: the wish is only kept.
class WaylandTaskbarPresence final : public TaskbarPresence {
public:
    void setShownInTaskbar(bool shown) override { m_shown = shown; }
    bool isShownInTaskbar() const override { return m_shown; }
    bool canHideFromTaskbar() const override { return false; }

private:
    bool m_shown = true;
};
