/*
 * Paints one clipboard entry per list row and places its three action buttons. The layout
 * constants are shared by sizeHint, paint and actions, so the row height, the text column from
 * textWidth and the button positions agree. Both sizeHint and paint call previewLines with the
 * same font and width, so the height reserved matches the lines drawn. relativeDate and shownText
 * are pure helpers that feed the meta line and the text.
 */
#include "clipboard/ClipboardRow.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/RecordListModel.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

// Pixel sizes. kTypeFrame is the column reserved for the type symbol, and the symbol is centred
// inside it.
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 6;
constexpr int kSpacing = 8;
constexpr int kTypeFrame = 18;
constexpr int kIconSize = 13;
constexpr int kButtonBox = 20;
constexpr int kButtonGap = 2;
constexpr int kLineSpacing = 2;
// Must equal the number of actions returned by actions(); otherwise the text column and the
// buttons no longer line up.
constexpr int kButtons = 3;
constexpr int kGap = 1;  // between rows

QFont textFont() {
    return Typography::font(TextStyle::caption);
}

QFont metaFont() {
    return Typography::font(TextStyle::caption2);
}

int buttonsWidth() {
    // With 3 buttons of 20 and gaps of 2: 3 * 20 + 2 * 2 = 64 pixels.
    return kButtons * kButtonBox + (kButtons - 1) * kButtonGap;
}

struct TypeLook {
    const char* symbol;
    QColor color;
};

// Any type other than "link" or "image", including an empty or unknown one, gets the text look.
TypeLook typeLook(const QString& entryType) {
    if (entryType == QLatin1String("link")) {
        return {"link", PageKit::systemColor(PageKit::SystemColor::blue)};
    }
    if (entryType == QLatin1String("image")) {
        // The system purple, which the shared signal colours do not carry.
        const bool dark = ThemeManager::shared().isDarkMode();
        return {"photo", dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE)};
    }
    return {"doc.text", PageKit::systemColor(PageKit::SystemColor::green)};
}

QColor secondaryColor() {
    return ThemeManager::shared().colors().mutedForeground;
}

}  // namespace

ClipboardRow::ClipboardRow(QAbstractItemView* view) : RowActionDelegate(view) {}

QString ClipboardRow::relativeDate(const QString& createdAt, const QDateTime& now) {
    // Internet date-time only: a zone is required and fractional seconds are not accepted.
    static const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!internetDateTime.match(createdAt).hasMatch()) {
        return createdAt;
    }
    // Parsing still checks the calendar, which catches values such as month 13 that the pattern
    // lets through.
    const QDateTime moment = QDateTime::fromString(createdAt, Qt::ISODate);
    if (!moment.isValid()) {
        return createdAt;
    }
    // Negative when the moment lies in the future, which also falls into "Just now".
    const qint64 seconds = moment.secsTo(now);
    // Integer division rounds down: 3599 seconds gives "59m ago", 7250 gives "2h ago" and 90000
    // gives "1d ago".
    if (seconds < 60) {
        return QStringLiteral("Just now");
    }
    if (seconds < 3600) {
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    }
    if (seconds < 86400) {
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    }
    return QString::number(seconds / 86400) + QStringLiteral("d ago");
}

QString ClipboardRow::shownText(const ClipboardItem& entry) {
    return entry.preview.value_or(entry.content);
}

QStringList ClipboardRow::previewLines(const QString& text, const QFont& font, int width) {
    QString laidOut = text;
    // Newlines become Unicode line separators, which QTextLayout breaks on inside a single
    // paragraph.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    // Words with no break point are split anywhere instead of overflowing the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const QFontMetrics metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The last line shown ends at its own line break; anything after it is cut off.
            const QString rest = laidOut.mid(line.textStart());
            const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
            QString last = rest.left(lineBreak);
            // left(-1) returns the whole rest, so a second line with no break keeps all remaining
            // text and is then elided to the width. For "one\ntwo\nthree", with "one" on the first
            // line, the rest has a break after "two" and non-blank "three" follows, so the second
            // line becomes "two…". A trailing blank line adds no ellipsis.
            if (lineBreak >= 0 && !rest.mid(lineBreak + 1).trimmed().isEmpty()) {
                last += QChar(0x2026);
            }
            lines.append(metrics.elidedText(last, Qt::ElideRight, width));
            break;
        }
        // Lines before the last drop their separator and surrounding blanks.
        lines.append(laidOut.mid(line.textStart(), line.textLength())
                         .remove(QChar::LineSeparator)
                         .trimmed());
    }
    layout.endLayout();
    // If the layout produced no line, one empty line is returned, so callers always get one or two
    // entries.
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}

int ClipboardRow::textWidth(int rowWidth) const {
    // The row width minus both paddings, the type column, two spacings and the buttons, floored at
    // 40 so a very narrow view still wraps text. Example: a 400-pixel row leaves 400 - 20 - 18 -
    // 16 - 64 = 282.
    return std::max(40,
                    rowWidth - 2 * kPaddingX - kTypeFrame - kSpacing - kSpacing - buttonsWidth());
}

QList<RowAction> ClipboardRow::actions(const QRect& rect, const QModelIndex& index) const {
    const ClipboardItem& entry = RecordListModel<ClipboardItem>::recordAt(index);
    const bool pinned = entry.pinned.value_or(false);
    // The bottom kGap pixels are kept as the gap between rows, as paint and sizeHint do.
    const QRect row = rect.adjusted(0, 0, 0, -kGap);
    // Buttons start kPaddingX plus their total width in from the right edge and are placed left to
    // right in the order listed: copy, pin, delete.
    int left = row.right() + 1 - kPaddingX - buttonsWidth();
    const int top = row.center().y() - kButtonBox / 2 + 1;
    const auto place = [&](const QString& id, const QString& symbol, const QColor& color,
                           const QString& help, bool destructive) {
        RowAction action;
        action.id = id;
        action.rect = QRect(left, top, kButtonBox, kButtonBox);
        // The delete button ignores the colour argument and gets the plain icon. The others are
        // tinted at a fixed pixel ratio of 2.0.
        action.icon =
            destructive ? Icons::icon(symbol) : QIcon(Icons::tinted(symbol, color, kIconSize, 2.0));
        action.toolTip = help;
        action.destructive = destructive;
        left += kButtonBox + kButtonGap;
        return action;
    };
    return {
        place(kCopy, QStringLiteral("doc.on.clipboard"), ThemeManager::shared().colors().foreground,
              QStringLiteral("Copy to clipboard"), false),
        pinned ? place(kPin, QStringLiteral("pin.slash"),
                       PageKit::systemColor(PageKit::SystemColor::orange), QStringLiteral("Unpin"),
                       false)
               : place(kPin, QStringLiteral("pin"), secondaryColor(), QStringLiteral("Pin"), false),
        place(kDelete, QStringLiteral("trash"), QColor(), QString(), true),
    };
}

QSize ClipboardRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Takes the viewport's width rather than option.rect, so the wrap here uses the full row width
    // that paint then receives.
    const int rowWidth = view()->viewport()->width();
    const ClipboardItem& entry = RecordListModel<ClipboardItem>::recordAt(index);
    const int lines =
        static_cast<int>(previewLines(shownText(entry), textFont(), textWidth(rowWidth)).size());
    // Example with 15-pixel caption lines and a 13-pixel meta line: two lines give 12 + 30 + 2 +
    // 13 = 57, plus 1 for the gap.
    const int height = kPaddingY * 2 + lines * QFontMetrics(textFont()).height() + kLineSpacing +
                       QFontMetrics(metaFont()).height();
    Q_UNUSED(option);
    // Never shorter than a button with padding, 20 + 12 = 32, plus the gap.
    return {rowWidth, std::max(height, kButtonBox + 2 * kPaddingY) + kGap};
}

void ClipboardRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const ClipboardItem& entry = RecordListModel<ClipboardItem>::recordAt(index);
    const ThemeColors& colors = ThemeManager::shared().colors();
    const QRect row = option.rect.adjusted(0, 0, 0, -kGap);
    // The device's pixel ratio is used so the type symbol is rendered sharp on high-density
    // screens.
    const qreal dpr = painter->device()->devicePixelRatioF();
    paintHover(painter, option, row, 6);

    painter->save();
    const QFontMetrics textMetrics(textFont());
    const QFontMetrics metaMetrics(metaFont());
    const int width = textWidth(row.width());
    const QStringList lines = previewLines(shownText(entry), textFont(), width);
    const int blockHeight =
        int(lines.size()) * textMetrics.height() + kLineSpacing + metaMetrics.height();
    // The text block is centred vertically; sizeHint made the row at least this tall.
    int y = row.top() + (row.height() - blockHeight) / 2;

    const TypeLook look = typeLook(entry.entryType);
    const QPixmap typeIcon = Icons::tinted(QLatin1String(look.symbol), look.color, kIconSize, dpr);
    const int iconLeft = row.left() + kPaddingX + (kTypeFrame - kIconSize) / 2;
    // The type symbol is centred on the row whatever the number of text lines.
    painter->drawPixmap(iconLeft, row.center().y() - kIconSize / 2, typeIcon);

    const int x = row.left() + kPaddingX + kTypeFrame + kSpacing;
    painter->setFont(textFont());
    painter->setPen(colors.foreground);
    for (const QString& line : lines) {
        painter->drawText(QRect(x, y, width, textMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += textMetrics.height();
    }
    y += kLineSpacing;

    // "Pinned", the device and the age, four apart.
    painter->setFont(metaFont());
    int metaX = x;
    const auto meta = [&](const QString& text, const QColor& color) {
        painter->setPen(color);
        // Each item gets only the width left after the previous ones and is elided to it, so later
        // items may shrink to nothing.
        const QString shown = metaMetrics.elidedText(text, Qt::ElideRight, x + width - metaX);
        painter->drawText(QRect(metaX, y, x + width - metaX, metaMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, shown);
        metaX += metaMetrics.horizontalAdvance(shown) + 4;
    };
    if (entry.pinned.value_or(false)) {
        meta(QStringLiteral("Pinned"), PageKit::systemColor(PageKit::SystemColor::orange));
    }
    // A missing or empty device is skipped. The age is always drawn, even when relativeDate
    // returns the raw text.
    if (entry.sourceDevice && !entry.sourceDevice->isEmpty()) {
        meta(*entry.sourceDevice, secondaryColor());
    }
    meta(relativeDate(entry.createdAt), secondaryColor());
    painter->restore();
    // The buttons are painted after restore, outside the saved painter state.
    paintActions(painter, option, index);
}
