#pragma once

#include <array>

#include <QString>

// The main window's appearance mode: always light, always dark, or following the desktop.
enum class ThemeModeOption { light, dark, system };

namespace ThemeModes {

inline constexpr std::array<ThemeModeOption, 3> all{ThemeModeOption::light, ThemeModeOption::dark,
                                                    ThemeModeOption::system};

QString rawValue(ThemeModeOption mode);  // stored under "themeMode"
QString symbol(ThemeModeOption mode);
QString toolTip(ThemeModeOption mode);
// Any text that is not one of the three raw values counts as `system`.
ThemeModeOption fromStored(const QString& rawValue);
// The stored mode.
ThemeModeOption current();

}  // namespace ThemeModes
