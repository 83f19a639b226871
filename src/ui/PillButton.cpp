/*
 * Paints a checkable segment button by hand from a Look: a raised pill with shadow and outline
 * when checked, a faint fill on hover, a focus ring, and either centred text or a tinted icon. The
 * Look also either fixes the widget's size or gives the padding that the size hint adds around the
 * content.
 */
#include "ui/PillButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/Icons.h"
#include "ui/ThemeStyle.h"

PillButton::PillButton(const QString& text, const QString& symbol, Look look, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_look(std::move(look)) {
    setCheckable(true);
    setText(text);
    setAccessibleName(text);
    setFont(m_look.font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A non-empty fixedSize pins the widget, and sizeHint returns the same size.
    if (!m_look.fixedSize.isEmpty()) {
        setFixedSize(m_look.fixedSize);
    }
}

QSize PillButton::sizeHint() const {
    if (!m_look.fixedSize.isEmpty()) {
        return m_look.fixedSize;
    }
    const QFontMetrics metrics(font());
    const QSize content = m_symbol.isEmpty()
                              ? QSize(metrics.horizontalAdvance(text()), metrics.height())
                              : QSize(m_look.iconSize, m_look.iconSize);
    // An icon button with iconSize 14 and padding of 6 sideways and 4 above and below is 26 by 22.
    return content.grownBy(m_look.padding);
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // Half-pixel insets put one-pixel strokes on pixel centres; the extra pixel at the bottom
    // leaves room for the shadow.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    if (isChecked()) {
        // A two-pixel soft shadow one pixel below.
        const int alpha = ThemeStyle::isDark(colors) ? 64 : 20;
        // Drawn wide first, then narrow: in dark mode spread 2 fills at alpha 32 and spread 1 at
        // 64, so the shadow darkens toward the pill; light mode gives 10 and 20.
        for (int spread = 2; spread >= 1; --spread) {
            QPainterPath shadow;
            shadow.addRoundedRect(
                pill.translated(0, 1).adjusted(-spread / 2.0, 0, spread / 2.0, spread / 2.0),
                m_look.cornerRadius, m_look.cornerRadius);
            painter.fillPath(shadow, QColor(0, 0, 0, alpha / spread));
        }
        QPainterPath body;
        body.addRoundedRect(pill, m_look.cornerRadius, m_look.cornerRadius);
        painter.fillPath(body, colors.color(QPalette::Base));
        QColor outline = colors.color(QPalette::Mid);
        outline.setAlphaF(0.9f);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(body);
    } else if (underMouse()) {
        QPainterPath body;
        body.addRoundedRect(pill, m_look.cornerRadius, m_look.cornerRadius);
        QColor hover = colors.color(QPalette::WindowText);
        hover.setAlphaF(0.06f);
        painter.fillPath(body, hover);
    }
    if (hasFocus()) {
        QColor ring = colors.color(QPalette::Highlight);
        ring.setAlphaF(0.7f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(1, 1, -1, -1), m_look.cornerRadius - 1,
                                m_look.cornerRadius - 1);
    }
    // Segments that are neither checked nor hovered use the placeholder colour as their secondary
    // text.
    const QColor ink = colors.color(isChecked() || underMouse() ? QPalette::WindowText
                                                                : QPalette::PlaceholderText);
    const QRect content = pill.toAlignedRect();
    if (m_symbol.isEmpty()) {
        painter.setPen(ink);
        painter.drawText(content, Qt::AlignCenter, text());
        return;
    }
    const QPixmap icon = Icons::tinted(m_symbol, ink, m_look.iconSize, devicePixelRatioF());
    const QRect iconRect(0, 0, m_look.iconSize, m_look.iconSize);
    // Moves the icon so that its centre meets the content's centre.
    painter.drawPixmap(iconRect.translated(content.center() - iconRect.center()), icon);
}
