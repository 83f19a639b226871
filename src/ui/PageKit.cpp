/*
 * Shared styling helpers for the feature pages: fixed signal colours chosen by the current light
 * or dark mode, colour-to-CSS conversion, a page style sheet built from ThemeColors, and factories
 * for common labels, lists and fields. followTheme and themedIcon apply their result at once and
 * again on each ThemeManager::changed signal, with the widget as the connection's context so the
 * updates end with it.
 */
#include "ui/PageKit.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include "ui/Icons.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

namespace PageKit {

QColor systemColor(SystemColor color) {
    // Read on each call, so the variant follows the mode at the time of the call, not at startup.
    const bool dark = ThemeManager::shared().isDarkMode();
    switch (color) {
        case SystemColor::blue:
            return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
        case SystemColor::red:
            return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
        case SystemColor::yellow:
            return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
        case SystemColor::gray:
            return QColor(0x8E, 0x8E, 0x93);
        case SystemColor::orange:
            return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
        case SystemColor::green:
            return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    }
    // Reached only with a value outside the enumerators; it yields an invalid QColor.
    return {};
}

QColor withAlpha(QColor color, qreal alpha) {
    // alpha is a fraction from 0 to 1; for example 0.2 becomes 51 of 255.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont monospaced(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QString css(const QColor& color) {
    // The alpha goes out as an integer from 0 to 255, so opaque gray gives "rgba(142, 142, 147,
    // 255)" and its 0.2 outline "rgba(142, 142, 147, 51)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString styleSheet(const ThemeColors& colors) {
    const QColor secondary = colors.mutedForeground;
    const QString outline = css(withAlpha(secondary, 0.2));
    // The first arg call fills %1 to %7 wherever each occurs, %4 and %5 several times; the second
    // fills the four placeholders left, %8 to %11, used by the combo box rules.
    return QStringLiteral(
               "QLabel[pageRole=\"error\"] { color: %1; }"
               "QFrame[pageRole=\"card\"] { background: %2; border: 1px solid %3;"
               " border-radius: 10px; }"
               "QFrame[pageRole=\"field\"] { background: %4; border: 1px solid %5;"
               " border-radius: 8px; }"
               "QFrame[pageRole=\"field\"] QLineEdit { background: transparent; border: none;"
               " padding: 0; }"
               "QPlainTextEdit[pageRole=\"editor\"] { border: 1px solid %5; border-radius: 6px; }"
               "QPlainTextEdit[pageRole=\"code\"] { background: %4; border: 1px solid %5;"
               " border-radius: 8px; padding: 6px; }"
               "QPushButton[buttonRole=\"prominent\"]:disabled { background: %6; color: %7; }"
               "QComboBox { background: %8; color: %9; border: 1px solid %10; border-radius: 7px;"
               " padding: 4px 8px; }"
               "QComboBox::drop-down { border: none; width: 18px; }"
               "QComboBox QAbstractItemView { background: %8; color: %9; border: 1px solid %10;"
               " selection-background-color: %11; }")
        .arg(css(systemColor(SystemColor::red)), css(withAlpha(colors.card, 0.4)),
             css(withAlpha(secondary, 0.18)), css(colors.background), outline,
             css(withAlpha(colors.primary, 0.35)), css(withAlpha(colors.primaryForeground, 0.7)))
        .arg(css(colors.card), css(colors.foreground), css(colors.border),
             css(withAlpha(colors.primary, 0.3)));
}

void followTheme(QWidget* page, std::function<QString(const ThemeColors&)> extraRules) {
    const auto apply = [page, extraRules = std::move(extraRules)] {
        const ThemeColors& colors = ThemeManager::shared().colors();
        // The colours are fetched inside the lambda, so each call uses the current theme; the
        // page's extra rules come after the shared ones and so can override them.
        page->setStyleSheet(styleSheet(colors) + (extraRules ? extraRules(colors) : QString()));
    };
    apply();
    // The page is the connection's context, so the connection ends when the page is destroyed.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, page, apply);
}

void themedIcon(QAbstractButton* button, const QString& symbol, int size,
                QColor ThemeColors::*role) {
    const auto apply = [button, symbol, size, role] {
        // role is a pointer to a QColor member of ThemeColors, such as &ThemeColors::foreground,
        // and picks which palette entry tints the icon.
        const QColor color = ThemeManager::shared().colors().*role;
        // Drawn at twice the size, so it stays sharp on high-density screens too.
        button->setIcon(QIcon(Icons::tinted(symbol, color, size, 2.0)));
    };
    // The icon size stays in logical pixels, so the double-density pixmap is shown at `size`.
    button->setIconSize(QSize(size, size));
    apply();
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, button, apply);
}

QFrame* divider(QWidget* parent) {
    return ThemeStyle::divider(Qt::Horizontal, parent);
}

QLabel* secondaryLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = ThemeStyle::muted(new QLabel(text, parent));
    label->setObjectName(objectName);
    label->setFont(Typography::font(TextStyle::caption));
    return label;
}

QLabel* sectionTitle(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* label = secondaryLabel(text, objectName, parent);
    // Replaces the caption font set by secondaryLabel with a demi-bold caption2, keeping its muted
    // colour and object name.
    QFont font = Typography::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* emptyLabel(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* label = secondaryLabel(text, objectName, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* emptyState(const QList<EmptyLine>& lines, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(block);
    column->setSpacing(8);
    // Equal stretches above and below keep the symbol and lines centred vertically whatever the
    // widget's height.
    column->addStretch(1);
    auto* symbol = new QLabel(block);
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    for (const EmptyLine& line : lines) {
        QLabel* label = emptyLabel(line.text, line.objectName, block);
        // Lines without a style keep the caption font that emptyLabel gives them.
        if (line.style) {
            label->setFont(Typography::font(*line.style));
        }
        column->addWidget(label);
    }
    column->addStretch(1);
    return block;
}

QListView* listView(const QString& objectName, QAbstractItemModel* model, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    view->setFrameShape(QFrame::NoFrame);
    // With NoSelection, rows are never drawn as selected.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setModel(model);
    return view;
}

QLineEdit* searchField(const QString& placeholder, const QString& objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setFont(Typography::font(TextStyle::caption));
    field->setClearButtonEnabled(true);
    return field;
}

}  // namespace PageKit
