/*
 * Rebuilds a prebuilt icon raster as a black pixmap whose alpha holds the stored coverage, ready
 * to be tinted.
 */
#include "ui/IconRasters.h"

#include <QIcon>
#include <QImage>

#include "ui/Icons.h"

QPixmap IconRasters::pixmap(const QString& name, int size, qreal devicePixelRatio) {
    // Rasters were made only at a ratio of 1 from the fallback theme, so any other ratio or theme
    // gives a null pixmap.
    if (devicePixelRatio != 1.0 || QIcon::themeName() != Icons::kFallbackTheme) {
        return {};
    }
    for (const Raster& raster : all()) {
        if (raster.size != size || name != QLatin1String(raster.name)) {
            continue;
        }
        QImage image(raster.width, raster.height, QImage::Format_ARGB32_Premultiplied);
        const unsigned char* alpha = raster.alpha;
        for (int y = 0; y < raster.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < raster.width; ++x) {
                // In premultiplied black the colour channels stay 0 at any alpha, so coverage goes
                // straight into the alpha channel.
                line[x] = qRgba(0, 0, 0, *alpha++);
            }
        }
        return QPixmap::fromImage(image);
    }
    return {};
}
