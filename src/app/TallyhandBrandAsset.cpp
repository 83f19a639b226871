/*
 * Loads the compiled-in logo at a set of prepared sizes, caching each on first use, and derives
 * the window icon and tray images from it. logo picks the smallest prepared rendering at least as
 * large as the request. windowIcon gathers five renderings, and statusBarImage rescales the chosen
 * one to the exact device pixels.
 */
#include "app/TallyhandBrandAsset.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace {

constexpr int kRenderingSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString renderingPath(int size) {
    // The largest is the logo's master file.
    return size == 256 ? QStringLiteral(":/brand/tallyhand-periwinkle.png")
                       : QStringLiteral(":/brand/icons/tallyhand-%1.png").arg(size);
}

}  // namespace

namespace TallyhandBrandAsset {

const std::optional<QImage>& logo(int pixels) {
    static std::map<int, std::optional<QImage>> loaded;
    const int* fitting = std::find_if(std::begin(kRenderingSizes), std::end(kRenderingSizes),
                                      [pixels](int size) { return size >= pixels; });
    // Requests beyond every prepared size fall back to 256: 30 picks 32, 300 picks 256, and 0 or
    // less picks 16.
    const int size = fitting != std::end(kRenderingSizes) ? *fitting : kRenderingSizes[7];
    auto found = loaded.find(size);
    if (found == loaded.end()) {
        // Named, so that the reader does not load every image plugin to guess the format.
        QImage image(renderingPath(size), "PNG");
        // A failed load is cached as nullopt too, so a missing resource is not retried on each
        // call.
        found = loaded
                    .emplace(size, image.isNull() ? std::nullopt
                                                  : std::optional<QImage>(std::move(image)))
                    .first;
    }
    return found->second;
}

std::optional<QImage> statusBarImage(int size, qreal devicePixelRatio) {
    // The rendering is chosen by physical pixels: size 18 at ratio 1.5 asks for 27, gets the 32
    // rendering and draws it into 27 × 27.
    return statusBarImage(logo(qCeil(size * devicePixelRatio)), size, devicePixelRatio);
}

QIcon windowIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        if (const std::optional<QImage>& rendering = logo(size)) {
            icon.addPixmap(QPixmap::fromImage(*rendering));
        }
    }
    return icon;
}

std::optional<QImage> statusBarImage(const std::optional<QImage>& logo, int size,
                                     qreal devicePixelRatio) {
    if (!logo || size <= 0) {
        return std::nullopt;
    }
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.drawImage(QRect(0, 0, pixels, pixels), *logo, logo->rect());
    }
    // With the ratio set, those 27 pixels count as 18 logical pixels when drawn.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon fallbackIcon() {
    return QIcon::fromTheme(kFallbackIconName, QIcon::fromTheme(kFallbackIconNameAlternative));
}

}  // namespace TallyhandBrandAsset
