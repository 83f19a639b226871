#pragma once

#include <QPalette>
#include <QString>

#include "ui/ThemeColors.h"

class QFrame;
class QLabel;
class QWidget;

// The themed look of the main window: a QPalette that sets the default text, background and
// accent colours every page inherits, and one style sheet for the roles a palette cannot carry
// (surfaces, dividers, prominent and destructive buttons, fields).
//
// Palette roles as the custom-painted widgets read them:
//   Window = background, WindowText/Text = foreground, Base = card, AlternateBase = muted,
//   PlaceholderText = mutedForeground, Mid = border, Highlight = primary,
//   HighlightedText = primaryForeground, Button = secondary, ButtonText = secondaryForeground.
//
// Widgets opt into a style-sheet role with dynamic properties set before they are shown:
//   surface = "card" | "background"; divider = true; textRole = "muted" | "foreground";
//   buttonRole = "prominent" | "destructive" | "bordered".
namespace ThemeStyle {

QPalette palette(const ThemeColors& colors);
QString styleSheet(const ThemeColors& colors, bool isDarkMode);

// Paints `root` with ThemeManager's palette now and again after each of its changes.
void applyThemed(QWidget* root);

// A one-pixel line in the border colour.
QFrame* divider(Qt::Orientation orientation, QWidget* parent);
// Marks a label as secondary text (mutedForeground).
QLabel* muted(QLabel* label);

// Whether a palette is a dark one (its window colour), for shadows and similar nuances.
bool isDark(const QPalette& palette);

}  // namespace ThemeStyle
