/*
 * Draws a checkable colour swatch as a circle centred in a fixed square. The square is sized for
 * the enlarged checked circle, so toggling never changes the layout. Painting adds an outline when
 * the dot is checked and a ring when it has focus.
 */
#include "ui/AccentDot.h"

#include <cmath>

#include <QPainter>

AccentDot::AccentDot(const QColor& color, const QString& name, Look look, QWidget* parent)
    : QAbstractButton(parent), m_color(color), m_look(look) {
    setCheckable(true);
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize AccentDot::sizeHint() const {
    // With the default look, 15 × 1.2 = 18 gives a side of 20: ceil makes room for the enlarged
    // circle, and the extra 2 px leave room for the focus ring at the edge.
    const int side = static_cast<int>(std::ceil(m_look.diameter * m_look.checkedScale)) + 2;
    return {side, side};
}

void AccentDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal diameter = m_look.diameter * (isChecked() ? m_look.checkedScale : 1.0);
    const QPointF centre = QRectF(rect()).center();
    const QRectF circle(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(circle);
    if (isChecked() && m_look.outlineWidth > 0) {
        QColor outline = palette().color(QPalette::WindowText);
        outline.setAlphaF(static_cast<float>(m_look.outlineOpacity));
        // Insetting by half the pen width keeps the outline inside the filled circle, because a
        // pen is centred on its path.
        const qreal inset = m_look.outlineWidth / 2;
        painter.setPen(QPen(outline, m_look.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
