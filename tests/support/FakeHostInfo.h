/*
 * Reports `name` as the computer name; nullopt plays a host without one.
 */
#pragma once

#include "platform/HostInfo.h"

class FakeHostInfo final : public HostInfo {
public:
    std::optional<QString> name = QStringLiteral("test-host");

    std::optional<QString> computerName() const override { return name; }
};
