/*
 * Turns a ThemeColors set into a QPalette and one style sheet, and keeps windows painted with them
 * as the theme changes. applyThemed saves the desktop palette on its first call. It then installs
 * the palette for the whole program and the sheet on the given root, and repeats both on each
 * ThemeManager::changed signal. The small helpers tag widgets with the dynamic properties that the
 * sheet's selectors match.
 */
#include "ui/ThemeStyle.h"

#include <optional>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include "ui/ThemeManager.h"

namespace {

// The desktop's own palette, from before the theme replaced it.
std::optional<QPalette> savedPlatformPalette;

// Opaque colours become #rrggbb. Otherwise the result is rgba with alpha scaled to 0–255, so alpha
// 0.45 gives qRound(114.75) = 115 as the fourth component. Alpha above 1 counts as opaque.
QString css(const QColor& color, qreal alpha = 1.0) {
    if (alpha >= 1.0) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(alpha * 255));
}

// A colour moved towards the foreground, for hover and pressed states of filled buttons.
QColor shifted(const QColor& color, bool isDarkMode, int percent) {
    // The colour gets lighter in dark mode and darker in light mode. A percent of 8 passes the
    // factor 108, which brightens or dims the colour by about 8%.
    return isDarkMode ? color.lighter(100 + percent) : color.darker(100 + percent);
}

}  // namespace

namespace ThemeStyle {

QPalette palette(const ThemeColors& c) {
    QPalette palette;
    // All three groups get the same colours, except text and button text in the disabled group.
    // These use mutedForeground so that disabled widgets read as dimmed.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor& text = disabled ? c.mutedForeground : c.foreground;
        palette.setColor(group, QPalette::Window, c.background);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, c.card);
        palette.setColor(group, QPalette::AlternateBase, c.muted);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, c.mutedForeground);
        palette.setColor(group, QPalette::Button, c.secondary);
        palette.setColor(group, QPalette::ButtonText,
                         disabled ? c.mutedForeground : c.secondaryForeground);
        palette.setColor(group, QPalette::BrightText, c.primaryForeground);
        palette.setColor(group, QPalette::Highlight, c.primary);
        palette.setColor(group, QPalette::HighlightedText, c.primaryForeground);
        palette.setColor(group, QPalette::Link, c.primary);
        palette.setColor(group, QPalette::LinkVisited, c.primary);
        palette.setColor(group, QPalette::ToolTipBase, c.card);
        palette.setColor(group, QPalette::ToolTipText, c.foreground);
        // Light and Dark are not in ThemeColors, so they are derived from card and border with the
        // factors 115 and 130.
        palette.setColor(group, QPalette::Light, c.card.lighter(115));
        palette.setColor(group, QPalette::Midlight, c.secondary);
        palette.setColor(group, QPalette::Mid, c.border);
        palette.setColor(group, QPalette::Dark, c.border.darker(130));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

QString styleSheet(const ThemeColors& c, bool dark) {
    QString sheet;
    const auto rule = [&sheet](const QString& text) { sheet += text + QLatin1Char('\n'); };
    rule(QStringLiteral("QFrame[surface=\"card\"] { background-color: %1; border: none; }")
             .arg(css(c.card)));
    rule(QStringLiteral("QFrame[surface=\"background\"] { background-color: %1; border: none; }")
             .arg(css(c.background)));
    rule(QStringLiteral("QFrame[divider=\"true\"] { background-color: %1; border: none; }")
             .arg(css(c.border)));
    rule(QStringLiteral("QLabel[textRole=\"muted\"] { color: %1; }").arg(css(c.mutedForeground)));
    rule(QStringLiteral("QLabel[textRole=\"error\"] { color: %1; }").arg(css(c.destructive)));
    rule(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent;"
                       " border: none; }"));
    // The arrow buttons collapse to zero size and the page areas stay unpainted, so only the
    // handle shows, in mutedForeground at 0.45 alpha.
    rule(QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                        " QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                        " min-height: 24px; }"
                        " QScrollBar:horizontal { background: transparent; height: 10px;"
                        " margin: 2px; }"
                        " QScrollBar::handle:horizontal { background: %1; border-radius: 3px;"
                        " min-width: 24px; }"
                        " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                        " QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
             .arg(css(c.mutedForeground, 0.45)));
    // The hover and pressed shades move 8% and 18% away from primary, in the direction the mode
    // picks. The focus border uses ring at 0.55 alpha.
    rule(QStringLiteral("QPushButton[buttonRole=\"prominent\"] { background-color: %1; color: %2;"
                        " border: none; border-radius: 7px; padding: 7px 18px; font-weight: 600; }"
                        " QPushButton[buttonRole=\"prominent\"]:hover { background-color: %3; }"
                        " QPushButton[buttonRole=\"prominent\"]:pressed { background-color: %4; }"
                        " QPushButton[buttonRole=\"prominent\"]:focus { border: 2px solid %5; }")
             .arg(css(c.primary), css(c.primaryForeground), css(shifted(c.primary, dark, 8)),
                  css(shifted(c.primary, dark, 18)), css(c.ring, 0.55)));
    // Destructive buttons have no fill at rest. Hover and pressed tint the background with the
    // destructive colour at 0.12 and 0.22 alpha, under a border at 0.6.
    rule(
        QStringLiteral("QPushButton[buttonRole=\"destructive\"] { background-color: transparent;"
                       " color: %1; border: 1px solid %2; border-radius: 7px; padding: 6px 16px;"
                       " font-weight: 600; }"
                       " QPushButton[buttonRole=\"destructive\"]:hover { background-color: %3; }"
                       " QPushButton[buttonRole=\"destructive\"]:pressed { background-color: %4; }")
            .arg(css(c.destructive), css(c.destructive, 0.6), css(c.destructive, 0.12),
                 css(c.destructive, 0.22)));
    rule(QStringLiteral("QPushButton[buttonRole=\"bordered\"] { background-color: %1; color: %2;"
                        " border: 1px solid %3; border-radius: 7px; padding: 5px 14px; }"
                        " QPushButton[buttonRole=\"bordered\"]:hover { background-color: %4; }"
                        " QPushButton[buttonRole=\"bordered\"]:disabled { color: %5; }")
             .arg(css(c.card), css(c.foreground), css(c.border), css(c.secondary),
                  css(c.mutedForeground)));
    rule(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { background-color: %1; color: %2;"
                        " border: 1px solid %3; border-radius: 7px; padding: 5px 8px;"
                        " selection-background-color: %4; selection-color: %5; }"
                        " QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus {"
                        " border: 1px solid %6; }")
             .arg(css(c.card), css(c.foreground), css(c.border), css(c.primary),
                  css(c.primaryForeground), css(c.ring)));
    rule(QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3;"
                        " padding: 4px 6px; }")
             .arg(css(c.card), css(c.foreground), css(c.border)));
    return sheet;
}

// The desktop palette is captured only on the first call, before the first setPalette, so later
// calls never overwrite it with the themed one.
void applyThemed(QWidget* root, const QString& extraRules) {
    if (!savedPlatformPalette) {
        savedPlatformPalette = QApplication::palette();
    }
    // The lambda holds root and its own copy of extraRules, so it stays usable after this function
    // returns.
    const auto apply = [root, extraRules] {
        const ThemeManager& theme = ThemeManager::shared();
        // The program's palette, not just the window's: a style sheet stops a widget's palette
        // from reaching its children, so pages with style sheets of their own would lose the
        // theme. Setting the sheet afterwards re-polishes every widget with the new palette.
        QApplication::setPalette(palette(theme.colors()));
        root->setStyleSheet(styleSheet(theme.colors(), theme.isDarkMode()) + extraRules);
    };
    apply();
    // root is the connection's context, so the connection ends when root is destroyed. Each call
    // adds one more connection.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, root, apply);
}

// Before the first applyThemed call, this returns the application's current palette.
QPalette platformPalette() {
    return savedPlatformPalette.value_or(QApplication::palette());
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    // The line has no colour of its own: this property lets the sheet's divider rule fill it with
    // the border colour, and the fixed 1-pixel extent makes it a line.
    line->setProperty("divider", true);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

QLabel* muted(QLabel* label) {
    label->setProperty("textRole", QStringLiteral("muted"));
    return label;
}

// Lightness runs from 0 to 255, and below 128 counts as dark. A window lightness of 30 is dark;
// 200 is light.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace ThemeStyle
