/*
 * Reports the trimmed machine host name, or none when it is blank.
 */
#include "platform/linux/LinuxHostInfo.h"

#include <QSysInfo>

std::optional<QString> LinuxHostInfo::computerName() const {
    const QString name = QSysInfo::machineHostName().trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}
