/*
 * Paints a symbol icon tinted through Icons::tinted and centred in a fixed square 12 px wider than
 * the icon. A translucent rounded background appears while the button is hovered, pressed or
 * focused.
 */
#include "ui/IconButton.h"

#include <QPainter>

#include "ui/Icons.h"

IconButton::IconButton(const QString& symbol, const QString& toolTip, int iconSize, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_iconSize(iconSize) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void IconButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    update();
}

void IconButton::setInkRole(QPalette::ColorRole role) {
    m_inkRole = role;
    update();
}

QSize IconButton::sizeHint() const {
    // A 16 px icon gives a 28 × 28 button, leaving 6 px on each side.
    return {m_iconSize + 12, m_iconSize + 12};
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    if (underMouse() || isDown() || hasFocus()) {
        QColor hover = colors.color(QPalette::WindowText);
        // The overlay is the window-text colour at 14% alpha while pressed and 8% otherwise, so it
        // follows both light and dark palettes.
        hover.setAlphaF(isDown() ? 0.14f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // Hovering overrides the chosen ink role with the full text colour.
    const QColor ink = colors.color(underMouse() ? QPalette::WindowText : m_inkRole);
    const QRect iconRect((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize,
                         m_iconSize);
    painter.drawPixmap(iconRect, Icons::tinted(m_symbol, ink, m_iconSize, devicePixelRatioF()));
}
