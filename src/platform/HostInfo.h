#pragma once

#include <optional>

#include <QString>

// Facts about this computer.
class HostInfo {
public:
    virtual ~HostInfo() = default;

    // The name this computer is known by on the network; nullopt when it has none.
    virtual std::optional<QString> computerName() const = 0;
};
