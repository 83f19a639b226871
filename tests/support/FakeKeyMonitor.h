#pragma once

#include "platform/KeyMonitor.h"

// A key monitor the test presses keys on.
class FakeKeyMonitor final : public KeyMonitor {
    Q_OBJECT

public:
    int starts = 0;

    bool isAvailable() const override { return true; }
    void start() override { ++starts; }

    void press(quint32 keyCode, Modifiers modifiers) { Q_EMIT keyPressed(keyCode, modifiers); }
};
