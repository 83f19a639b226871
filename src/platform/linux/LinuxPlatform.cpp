#include "platform/linux/LinuxPlatform.h"

#include "platform/Platform.h"

void installLinuxPlatform() {
    // One line per capability, added as each one gets its Linux implementation.
}
