/*
 * Shows the logo as a fixed square: either the program's rendering for the screen density or a
 * caller's image, and otherwise a tinted theme symbol.
 */
#include "ui/TallyhandLogoMark.h"

#include <QGuiApplication>
#include <QPainter>
#include <QtMath>

#include "ui/TallyhandBrandAsset.h"

TallyhandLogoMark::TallyhandLogoMark(int size, QWidget* parent)
    : TallyhandLogoMark(size, std::nullopt, parent) {
    // The delegated constructor ran setMarkSize before this flag was set, so it runs again here to
    // load the program's rendering.
    m_ownLogo = true;
    setMarkSize(size);
}

TallyhandLogoMark::TallyhandLogoMark(int size, std::optional<QImage> logo, QWidget* parent)
    : QWidget(parent), m_logo(std::move(logo)) {
    setAccessibleName(QStringLiteral("quillNest"));
    setObjectName(QStringLiteral("logoMark"));
    setMarkSize(size);
}

void TallyhandLogoMark::setMarkSize(int size) {
    m_size = size;
    if (m_ownLogo) {
        const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
        // Device pixels choose the rendering: size 40 at ratio 2 asks for 80 and gets the 128 one.
        m_logo = TallyhandBrandAsset::logo(qCeil(size * ratio));
    }
    setFixedSize(size, size);
    update();
}

void TallyhandLogoMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    if (m_logo) {
        painter.drawImage(square, *m_logo, m_logo->rect());
        return;
    }
    // Size 40 gives an inset of 8 and a 24-pixel symbol; a size of zero or less leaves an empty
    // rectangle.
    const int inset = qRound(0.2 * m_size);
    const QRect symbolRect = square.adjusted(inset, inset, -inset, -inset);
    if (symbolRect.isEmpty()) {
        return;
    }
    // Tint: keep the symbol's shape (its alpha), paint it in the accent colour.
    QPixmap symbol =
        TallyhandBrandAsset::fallbackIcon().pixmap(symbolRect.size(), devicePixelRatioF());
    if (symbol.isNull()) {
        return;
    }
    QPainter tint(&symbol);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(symbol.rect(), palette().color(QPalette::Highlight));
    // The tint painter has to end before the pixmap is drawn from.
    tint.end();
    painter.drawPixmap(symbolRect, symbol);
}
