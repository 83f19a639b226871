#pragma once

#include <thread>

// The one place that decides between the X11 and the Wayland implementations.

// Chooses Qt's platform plugin before the QApplication exists: on a Wayland session
// (WAYLAND_DISPLAY set) the program runs as a native Wayland client, else on X11; a
// QT_QPA_PLATFORM the user set wins. False when there is no display of either kind.
bool chooseQtPlatform();

// Installs the implementation of every platform interface into `Platform`, for the session Qt
// runs on. Call it once the QApplication exists: the tray, the key grabs and the taskbar need
// its display.
void installLinuxPlatform();

// Reads the font configuration on a worker thread while Qt starts: the first text the window
// measures would wait for it otherwise. The thread is joined when the returned object goes.
std::jthread readFontConfigurationAhead();
