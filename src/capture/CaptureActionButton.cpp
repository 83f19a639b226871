/*
 * Paints a capture button as a tinted rounded face with a vertically centred stack of symbol,
 * label and optional shortcut line. Each setter stores its value and requests a repaint. Hover is
 * tracked through enter and leave events, and every theme change repaints with the current
 * colours.
 */
#include "capture/CaptureActionButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/Icons.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

constexpr int kIconSize = 18;
constexpr int kStackSpacing = 4;
constexpr int kShortcutLineHeight = 10;
constexpr qreal kCornerRadius = 8;

}  // namespace

CaptureActionButton::CaptureActionButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so the focus ring drawn in paintEvent appears during keyboard navigation and
    // not after a click.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

void CaptureActionButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

void CaptureActionButton::setShortcutText(const QString& shortcut) {
    m_shortcut = shortcut;
    update();
}

void CaptureActionButton::setDestructive(bool destructive) {
    m_destructive = destructive;
    update();
}

QSize CaptureActionButton::sizeHint() const {
    return {120, kHeight};
}

QSize CaptureActionButton::minimumSizeHint() const {
    // The minimum width of 10 lets a layout squeeze the button far below its preferred 120.
    return {10, kHeight};
}

void CaptureActionButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CaptureActionButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CaptureActionButton::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = ThemeManager::shared().colors();
    const QColor tint = m_destructive ? colors.destructive : colors.primary;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // 12% is the resting face; hover and press only deepen it a little.
    QColor face = tint;
    // Pressed wins over hovered: a pressed button under the cursor shows 0.24, not 0.18.
    face.setAlphaF(isDown() ? 0.24 : m_hovered ? 0.18 : 0.12);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, face);
    if (hasFocus()) {
        painter.setPen(QPen(colors.ring, 1.5));
        painter.drawPath(shape);
    }

    const QFont labelFont = Typography::system(9, QFont::Medium);
    const QFont shortcutFont = Typography::system(8);
    const int labelHeight = QFontMetrics(labelFont).height();
    // The stack is centred in the fixed height: with a 14-pixel label line it is 18 + 4 + 14 + 4 +
    // 10 = 50, so y starts at (74 - 50) / 2 = 12.
    const int stackHeight =
        kIconSize + kStackSpacing + labelHeight + kStackSpacing + kShortcutLineHeight;
    int y = (height() - stackHeight) / 2;

    const QPixmap icon = Icons::tinted(m_symbol, tint, kIconSize, devicePixelRatioF());
    // The symbol is centred horizontally and tinted at the widget's device pixel ratio, so it
    // stays sharp on scaled screens.
    painter.drawPixmap(QPoint((width() - kIconSize) / 2, y), icon);
    y += kIconSize + kStackSpacing;

    painter.setFont(labelFont);
    painter.setPen(colors.foreground);
    painter.drawText(QRect(0, y, width(), labelHeight), Qt::AlignCenter, text());
    y += labelHeight + kStackSpacing;

    // Without a shortcut the line stays empty, so every button keeps the same height.
    if (!m_shortcut.isEmpty()) {
        painter.setFont(shortcutFont);
        painter.setPen(colors.mutedForeground);
        painter.drawText(QRect(0, y, width(), kShortcutLineHeight), Qt::AlignCenter, m_shortcut);
    }
}
