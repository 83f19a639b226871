#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include "ui/ThemeColors.h"
#include "ui/Typography.h"

class QAbstractButton;
class QAbstractItemModel;
class QAbstractItemView;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QWidget;

// What the feature pages share beyond the main window's theme (ThemeStyle, Typography, Icons):
// the fixed signal colours of the design, the page-level style rules and list helpers.
namespace PageKit {

enum class SystemColor { blue, red, yellow, gray, orange, green };
// The fixed signal colours of the design, in their light or dark variant.
QColor systemColor(SystemColor color);

QColor withAlpha(QColor color, qreal alpha);
// The fixed-width system font (keys and code).
QFont monospaced(int pixelSize);
// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

// Rules of the pages on top of the window's style sheet. Widgets opt in with the dynamic
// property "pageRole": "error" (a red line), "card" (the templates editor card), "field" (a
// framed field holding a borderless line edit), "editor" and "code" (text editors).
QString styleSheet(const ThemeColors& colors);
// Applies `styleSheet` and the page's own `extraRules` to `page`, now and whenever the theme
// changes.
void followTheme(QWidget* page, std::function<QString(const ThemeColors&)> extraRules = nullptr);

// A horizontal line in the border colour between the regions of a page.
QFrame* divider(QWidget* parent);
// Gives `button` a design symbol drawn in one role of the palette, again after each theme change
// (theme icons come in the desktop's colours, which may not suit the page's background).
void themedIcon(QAbstractButton* button, const QString& symbol, int size,
                QColor ThemeColors::*role);

// A secondary caption; `objectName` lets tests find it.
QLabel* secondaryLabel(const QString& text, const QString& objectName, QWidget* parent);
// The small upper-case heading over a section of a page.
QLabel* sectionTitle(const QString& text, const QString& objectName, QWidget* parent);
// The centred secondary text a page shows instead of an empty list.
QLabel* emptyLabel(const QString& text, const QString& objectName, QWidget* parent);

// One line of an empty state; no style keeps the page's default font.
struct EmptyLine {
    QString text;
    QString objectName;
    std::optional<TextStyle> style;
};
// The block a page shows instead of an empty list: a symbol label named "emptySymbol" (the page
// sets its picture) above centred secondary lines, in the middle of the widget "emptyState".
QWidget* emptyState(const QList<EmptyLine>& lines, QWidget* parent);

// A frameless list of painted rows over `model`: no selection, smooth scrolling, no sideways
// scroll bar.
QListView* listView(const QString& objectName, QAbstractItemModel* model, QWidget* parent);
// A search field in the caption font; searching is the page's business (Return, typically).
QLineEdit* searchField(const QString& placeholder, const QString& objectName, QWidget* parent);

// Replaces a view's rows through `replace` and brings the scroll position back afterwards.
template <typename Replace>
void keepingScrollPosition(QAbstractItemView* view, Replace replace);

}  // namespace PageKit

#include <QAbstractItemView>
#include <QScrollBar>

template <typename Replace>
void PageKit::keepingScrollPosition(QAbstractItemView* view, Replace replace) {
    const int vertical = view->verticalScrollBar()->value();
    replace();
    view->doItemsLayout();
    view->verticalScrollBar()->setValue(vertical);
}
