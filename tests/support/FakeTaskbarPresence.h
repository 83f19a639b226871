/*
 * Stands in for the taskbar: each setShownInTaskbar call is appended to requests, and the shown
 * state is the last request, or shown before any.
 */
#pragma once

#include <QList>

#include "platform/TaskbarPresence.h"

// Records every taskbar change it is asked for.
class FakeTaskbarPresence final : public TaskbarPresence {
public:
    QList<bool> requests;
    bool canHide = true;

    void setShownInTaskbar(bool shown) override { requests.append(shown); }
    bool isShownInTaskbar() const override { return requests.isEmpty() || requests.last(); }
    bool canHideFromTaskbar() const override { return canHide; }
};
