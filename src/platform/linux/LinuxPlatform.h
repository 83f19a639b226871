#pragma once

// Installs the Linux implementation of every platform interface into `Platform`.
void installLinuxPlatform();
