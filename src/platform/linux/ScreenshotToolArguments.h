#pragma once

#include <QStringList>

// The screenshot tool's arguments with the user's sound choice: "-x" (silent) added when
// "Play capture sound" is off. The tool makes its shutter sound only for areas and windows.
QStringList withCaptureSoundChoice(QStringList arguments);
