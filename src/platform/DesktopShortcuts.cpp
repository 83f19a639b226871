/*
 * Spells a shortcut as text in two notations. One loop writes the held modifiers in the fixed
 * order Super, Control, Alt, Shift, each followed by '+', then the key.
 */
#include "platform/DesktopShortcuts.h"

#include <array>

namespace {

using Modifier = KeyMonitor::Modifier;

// The modifiers in the order they are written, each with its name in one notation.
QString spelled(const DesktopShortcuts::Keys& keys, const std::array<const char*, 4>& names,
                const QString& key) {
    // `names` must list the modifiers in this same order; for example, control and shift with key
    // "S" give "Ctrl+Shift+S".
    const Modifier order[] = {Modifier::super, Modifier::control, Modifier::alt, Modifier::shift};
    QString text;
    for (size_t index = 0; index < names.size(); ++index) {
        if (keys.chord.modifiers.testFlag(order[index])) {
            text += QLatin1String(names[index]) + QLatin1Char('+');
        }
    }
    return text + key;
}

}  // namespace

QString DesktopShortcuts::label(const Keys& keys) {
    return spelled(keys, {"Super", "Ctrl", "Alt", "Shift"}, keys.key);
}

QString DesktopShortcuts::portalTrigger(const Keys& keys) {
    return spelled(keys, {"LOGO", "CTRL", "ALT", "SHIFT"}, keys.key.toLower());
}
