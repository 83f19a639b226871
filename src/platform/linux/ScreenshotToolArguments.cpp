/*
 * Prepends the silent flag when capture sound is off, and never adds it twice.
 */
#include "platform/linux/ScreenshotToolArguments.h"

#include "core/Preferences.h"

QStringList withCaptureSoundChoice(QStringList arguments) {
    if (!Preferences::shared().captureSound() && !arguments.contains(QLatin1String("-x"))) {
        arguments.prepend(QStringLiteral("-x"));
    }
    return arguments;
}
