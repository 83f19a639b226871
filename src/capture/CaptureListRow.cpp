/*
 * Paints a capture as one row of the compact list and reports the single preview button that the
 * base delegate draws and hit-tests. All geometry starts from rowRect, which trims a 1-pixel gap
 * off the item's bottom. The preview box, the text width and the row height follow from the
 * padding constants and the heights of the two caption fonts.
 */
#include "capture/CaptureListRow.h"

#include <QPainter>

#include "capture/CaptureKinds.h"
#include "capture/CaptureListModel.h"
#include "ui/ByteSize.h"
#include "ui/Icons.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 7;
constexpr int kIconBox = 20;
constexpr int kIconSize = 13;
constexpr int kButtonBox = 22;
constexpr int kGap = 1;  // between rows

// The name line and the size line, stacked; sizeHint and paint both use this, so they agree on the
// row's height.
int contentHeight() {
    return QFontMetrics(Typography::font(TextStyle::caption)).height() +
           QFontMetrics(Typography::font(TextStyle::caption2)).height();
}

QRect rowRect(const QRect& itemRect) {
    return itemRect.adjusted(0, 0, 0, -kGap);
}

QRect previewButtonRect(const QRect& itemRect) {
    const QRect row = rowRect(itemRect);
    // The symbol itself ends at the row's padding; its clickable box reaches a little beyond.
    const int right = row.right() - kPaddingX + (kButtonBox - kIconSize) / 2;
    // With kButtonBox 22 and kIconSize 13, (22-13)/2 rounds down to 4, so the box's right edge
    // sits 4 pixels past the padding. Its left edge is 21 pixels before that, which makes it
    // exactly 22 wide, and the +1 moves it down a pixel from true centre.
    return QRect(right - kButtonBox + 1, row.center().y() - kButtonBox / 2 + 1, kButtonBox,
                 kButtonBox);
}

}  // namespace

CaptureListRow::CaptureListRow(CaptureListModel* model, QAbstractItemView* view)
    : RowActionDelegate(view), m_model(model) {}

QList<RowAction> CaptureListRow::actions(const QRect& rect, const QModelIndex&) const {
    RowAction preview;
    preview.id = QStringLiteral("preview");
    // The same rectangle that paint uses to bound the text, so the name never runs under the
    // button.
    preview.rect = previewButtonRect(rect);
    preview.icon = QIcon(Icons::tinted(
        QStringLiteral("eye"), ThemeManager::shared().colors().mutedForeground, kIconSize, 2.0));
    preview.toolTip = QStringLiteral("Preview");
    return {preview};
}

QSize CaptureListRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // 7 pixels of padding above and below, the two caption lines, and the 1-pixel gap that rowRect
    // later removes; the width is a fixed 200.
    return {200, kPaddingY * 2 + contentHeight() + kGap};
}

void CaptureListRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const ThemeColors& colors = ThemeManager::shared().colors();
    const CaptureItem& item = m_model->capture(index.row());
    const QRect row = rowRect(option.rect);

    // The hover uses the trimmed row, not option.rect.
    paintHover(painter, option, row, 0);
    // Font and pen changes are undone by the restore below, before paintActions draws.
    painter->save();
    const QPixmap typeIcon =
        Icons::tinted(CaptureKinds::typeSymbol(item.captureType), colors.primary, kIconSize,
                      painter->device()->devicePixelRatioF());
    int x = row.left() + kPaddingX;
    // Centres the 13-pixel symbol in its 20-pixel box: (20-13)/2 = 3 pixels in, and one pixel
    // below the row's centre.
    painter->drawPixmap(x + (kIconBox - kIconSize) / 2, row.center().y() - kIconSize / 2 + 1,
                        typeIcon);
    x += kIconBox + 8;

    // The text ends 8 pixels before the preview box, so a long name is elided rather than drawn
    // under the button.
    const int textWidth = previewButtonRect(option.rect).left() - 8 - x;
    const QFont nameFont = Typography::font(TextStyle::caption);
    const QFont sizeFont = Typography::font(TextStyle::caption2);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics sizeMetrics(sizeFont);
    // The name and size lines are centred as one block within the row.
    int y = row.top() + (row.height() - contentHeight()) / 2;
    painter->setFont(nameFont);
    painter->setPen(colors.foreground);
    painter->drawText(QRect(x, y, textWidth, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(item.filename, Qt::ElideRight, textWidth));
    y += nameMetrics.height();
    painter->setFont(sizeFont);
    painter->setPen(colors.mutedForeground);
    painter->drawText(QRect(x, y, textWidth, sizeMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, formatSize(item.sizeBytes));
    painter->restore();
    // The actions are drawn last, on top of the row.
    paintActions(painter, option, index);
}
