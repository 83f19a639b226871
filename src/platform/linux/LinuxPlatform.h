#pragma once

// Installs the Linux implementation of every platform interface into `Platform`. Call it once
// the QApplication exists: the tray, the key monitor and the taskbar need its display.
void installLinuxPlatform();
