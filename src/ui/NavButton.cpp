/*
 * Draws a checkable sidebar button by hand: a rounded fill for checked, hovered or pressed states,
 * a focus ring, a tinted icon and, unless collapsed, an elided title. setCollapsed switches the
 * tooltip and the size hints between the two layouts, and the icon and text colour follow the
 * checked state.
 */
#include "ui/NavButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/Icons.h"
#include "ui/Typography.h"

namespace {

constexpr int kPaddingX = 10;
constexpr int kPaddingY = 8;
constexpr int kIconFrame = 18;
constexpr int kIconSize = 16;
constexpr int kSpacing = 10;
constexpr int kRadius = 8;

}  // namespace

NavButton::NavButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setCheckable(true);
    setText(title);
    setAccessibleName(title);
    setFont(Typography::font(TextStyle::caption));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavButton::setCollapsed(bool collapsed) {
    // The title is hidden when collapsed, so it moves into the tooltip; updateGeometry lets the
    // layout ask for the new size hint.
    m_collapsed = collapsed;
    setToolTip(collapsed ? text() : QString());
    updateGeometry();
    update();
}

QSize NavButton::sizeHint() const {
    // With a 15-pixel font height the button is max(18, 15) + 16 = 34 high; collapsed it is 18 +
    // 20 = 38 wide, and a 35-pixel title gives 18 + 10 + 35 + 20 = 83.
    const int height = qMax(kIconFrame, fontMetrics().height()) + 2 * kPaddingY;
    if (m_collapsed) {
        return {kIconFrame + 2 * kPaddingX, height};
    }
    return {kIconFrame + kSpacing + fontMetrics().horizontalAdvance(text()) + 2 * kPaddingX,
            height};
}

QSize NavButton::minimumSizeHint() const {
    // The collapsed width, so a layout may shrink any entry down to its icon.
    return {kIconFrame + 2 * kPaddingX, sizeHint().height()};
}

void NavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (isChecked()) {
        painter.fillPath(shape, colors.color(QPalette::Highlight));
    } else if (underMouse() || isDown()) {
        QColor hover = colors.color(QPalette::WindowText);
        hover.setAlphaF(isDown() ? 0.12f : 0.07f);
        painter.fillPath(shape, hover);
    }
    if (hasFocus()) {
        QColor ring = colors.color(QPalette::Highlight);
        ring.setAlphaF(0.8f);
        painter.setPen(QPen(ring, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
    const QColor ink = colors.color(isChecked() ? QPalette::HighlightedText : QPalette::WindowText);
    const int iconLeft = m_collapsed ? (width() - kIconFrame) / 2 : kPaddingX;
    const QRect iconFrame(iconLeft, (height() - kIconFrame) / 2, kIconFrame, kIconFrame);
    // The frame's centre is at offset 8 because QRect centres round down, so the 16-pixel icon
    // starts 1 pixel in and sits centred in the 18-pixel frame.
    const QRect iconRect(iconFrame.center().x() - kIconSize / 2 + 1,
                         iconFrame.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    painter.drawPixmap(iconRect, Icons::tinted(m_symbol, ink, kIconSize, devicePixelRatioF()));
    if (m_collapsed) {
        return;
    }
    QFont title = font();
    if (isChecked()) {
        title.setWeight(QFont::DemiBold);
    }
    painter.setFont(title);
    painter.setPen(ink);
    // Expanded, the frame's right edge is 10 + 17 = 27, so the text starts at 38 and is the width
    // minus 48 wide, keeping the right padding.
    const QRect textRect(iconFrame.right() + 1 + kSpacing, 0,
                         width() - iconFrame.right() - 1 - kSpacing - kPaddingX, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(title).elidedText(text(), Qt::ElideRight, textRect.width()));
}
