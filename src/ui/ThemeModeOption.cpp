/*
 * Maps each appearance mode to its stored text, symbol name and tool tip through one table, and
 * turns stored text back into a mode, falling back to following the desktop.
 */
#include "ui/ThemeModeOption.h"

#include "core/Preferences.h"

namespace {

struct ModeInfo {
    const char* rawValue;
    const char* symbol;
    const char* toolTip;
};

// Rows must stay in the enum's declaration order, because info indexes this table by the mode's
// integer value.
constexpr ModeInfo kModes[] = {
    {"light", "sun.max", "Light Mode"},
    {"dark", "moon", "Dark Mode"},
    {"system", "desktopcomputer", "System Mode"},
};

const ModeInfo& info(ThemeModeOption mode) {
    return kModes[static_cast<int>(mode)];
}

}  // namespace

namespace ThemeModes {

QString rawValue(ThemeModeOption mode) {
    return QLatin1String(info(mode).rawValue);
}

QString symbol(ThemeModeOption mode) {
    return QLatin1String(info(mode).symbol);
}

QString toolTip(ThemeModeOption mode) {
    return QLatin1String(info(mode).toolTip);
}

// The comparison is exact and case-sensitive, so "Dark" or " dark" both give system.
ThemeModeOption fromStored(const QString& raw) {
    for (ThemeModeOption mode : all) {
        if (raw == rawValue(mode)) {
            return mode;
        }
    }
    return ThemeModeOption::system;
}

ThemeModeOption current() {
    return fromStored(Preferences::shared().themeMode());
}

}  // namespace ThemeModes
