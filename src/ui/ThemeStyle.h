#pragma once

#include <QPalette>
#include <QString>

#include "ui/ThemeColors.h"

class QFrame;
class QLabel;
class QWidget;

// The themed look of the program's windows: a QPalette that sets the default text, background
// and accent colours every page inherits, and one style sheet for the roles a palette cannot carry
// (surfaces, dividers, prominent and destructive buttons, fields).
//
// Palette roles as the custom-painted widgets read them:
//   Window = background, WindowText/Text = foreground, Base = card, AlternateBase = muted,
//   PlaceholderText = mutedForeground, Mid = border, Highlight = primary,
//   HighlightedText = primaryForeground, Button = secondary, ButtonText = secondaryForeground.
//
// Widgets opt into a style-sheet role with dynamic properties set before they are shown:
//   surface = "card" | "background"; divider = true; textRole = "muted" | "foreground" | "error";
//   buttonRole = "prominent" | "destructive" | "bordered".
namespace ThemeStyle {

QPalette palette(const ThemeColors& colors);
QString styleSheet(const ThemeColors& colors, bool isDarkMode);

// Paints the program with ThemeManager's palette and `root` with the style sheet (plus the
// window's own `extraRules`), now and again after each change of the theme.
void applyThemed(QWidget* root, const QString& extraRules = QString());

// The desktop's palette as it was before the theme was first applied.
QPalette platformPalette();

// A one-pixel line in the border colour.
QFrame* divider(Qt::Orientation orientation, QWidget* parent);
// Marks a label as secondary text (mutedForeground).
QLabel* muted(QLabel* label);

// Whether a palette is a dark one (its window colour), for shadows and similar nuances.
bool isDark(const QPalette& palette);

}  // namespace ThemeStyle
