#pragma once

#include "platform/HostInfo.h"

// The host name the kernel reports.
class LinuxHostInfo final : public HostInfo {
public:
    std::optional<QString> computerName() const override;
};
