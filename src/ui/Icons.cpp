/*
 * Turns design symbols into icons: a theme icon as is, or a pixmap taken from IconRasters or else
 * the theme, recoloured to one colour and kept per symbol, colour, size and pixel ratio.
 */
#include "ui/Icons.h"

#include <QHash>
#include <QPainter>

#include "ui/IconRasters.h"

namespace Icons {

QIcon icon(const QString& symbol) {
    return QIcon::fromTheme(freedesktopName(symbol));
}

QPixmap tinted(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    // Redrawn on every paint of a button; the cache keeps that cheap.
    static QHash<QString, QPixmap> cache;
    // For example "trash", opaque red, 16 and 2.0 give the key "trash|#ffff0000|16|2".
    const QString key = symbol + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::number(size) + QLatin1Char('|') +
                        QString::number(devicePixelRatio);
    if (auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QPixmap pixmap = IconRasters::pixmap(freedesktopName(symbol), size, devicePixelRatio);
    if (pixmap.isNull()) {
        pixmap = icon(symbol).pixmap(QSize(size, size), devicePixelRatio);
    }
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        // SourceIn keeps each pixel's alpha and takes the colour of the fill, so only the shape is
        // painted.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace Icons
