#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

// The four colour themes, in the order the selectors show them.
enum class ThemeName { monokai, nightOwl, squirrelsong, terminal };

namespace Themes {

inline constexpr std::array<ThemeName, 4> all{ThemeName::monokai, ThemeName::nightOwl,
                                              ThemeName::squirrelsong, ThemeName::terminal};

QString rawValue(ThemeName theme);     // what the preferences store ("night-owl", ...)
QString displayName(ThemeName theme);  // what the selectors show ("Shade", ...)
std::optional<ThemeName> parse(const QString& rawValue);

}  // namespace Themes

// One selectable accent of a theme. `value` is the stored key; `id` only tells list rows apart.
struct AccentColor {
    QUuid id;
    QString name;
    QString value;
    QColor color;
};

namespace Themes {

// The theme's accents, first the default; made anew (with fresh ids) on every call.
QList<AccentColor> accents(ThemeName theme);
QString defaultAccent(ThemeName theme);

}  // namespace Themes

// Colour from "RRGGBB" or "RGB" text; surrounding non-alphanumerics are ignored, any other
// length gives black.
QColor colorFromHex(const QString& hex);

// The resolved palette every screen draws with.
struct ThemeColors {
    QColor background;
    QColor foreground;
    QColor card;
    QColor cardForeground;
    QColor primary;
    QColor primaryForeground;
    QColor secondary;
    QColor secondaryForeground;
    QColor muted;
    QColor mutedForeground;
    QColor accent;
    QColor accentForeground;
    QColor destructive;
    QColor border;
    QColor ring;

    bool operator==(const ThemeColors&) const = default;

    // The palette of a theme in light or dark mode with the given accent key (not validated:
    // an unknown key takes the theme's first accent, but still decides the text on it).
    static ThemeColors forTheme(ThemeName theme, bool isDarkMode, const QString& accentKey);
};
