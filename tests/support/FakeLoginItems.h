#pragma once

#include <QStringList>

#include "platform/LoginItems.h"

// An in-memory login item that records the calls ("register", "unregister"); it can refuse them.
class FakeLoginItems final : public LoginItems {
public:
    bool registered = false;
    bool fail = false;
    QStringList calls;

    bool registerProgram() override {
        calls.append(QStringLiteral("register"));
        registered = registered || !fail;
        return !fail;
    }
    bool unregisterProgram() override {
        calls.append(QStringLiteral("unregister"));
        registered = registered && fail;
        return !fail;
    }
    bool isRegistered() const override { return registered; }
};
