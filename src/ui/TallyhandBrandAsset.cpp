/*
 * Decodes the compiled-in logo renderings with libspng and caches one per size. The status-bar
 * image and the window icon read through `logo`, which maps a wanted width to a rendering, so a
 * missing file gives an empty result rather than an error.
 */
#include "ui/TallyhandBrandAsset.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include <spng.h>

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace {

// Kept ascending: `logo` takes the first entry at least as wide as wanted, which is the smallest
// such entry only when the list is sorted.
constexpr int kRenderingSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString renderingPath(int size) {
    // The largest is the logo's master file.
    return size == 256 ? QStringLiteral(":/brand/tallyhand-periwinkle.png")
                       : QStringLiteral(":/brand/icons/tallyhand-%1.png").arg(size);
}

// Decoded with libspng rather than QImageReader: Qt's reader loads every image-format plugin
// (and libjpeg) on its first use, which alone costs more than the decoding.
std::optional<QImage> decodePng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr header{};
    size_t decodedSize = 0;
    // Any failure ends with no image, and the unique_ptr frees the context on every return; sides
    // over 4096 are refused before a buffer is sized.
    if (!context || spng_set_png_buffer(context.get(), bytes.constData(), bytes.size()) != 0 ||
        spng_get_ihdr(context.get(), &header) != 0 || header.width > 4096 || header.height > 4096 ||
        spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &decodedSize) != 0) {
        return std::nullopt;
    }
    QImage image(static_cast<int>(header.width), static_cast<int>(header.height),
                 QImage::Format_RGBA8888);
    // Decoding writes straight into the image's bits, so both byte counts must agree; RGBA8888
    // rows of 4 bytes a pixel need no padding.
    if (image.isNull() || static_cast<size_t>(image.sizeInBytes()) != decodedSize ||
        spng_decode_image(context.get(), image.bits(), decodedSize, SPNG_FMT_RGBA8, 0) != 0) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

namespace TallyhandBrandAsset {

const std::optional<QImage>& logo(int pixels) {
    static std::map<int, std::optional<QImage>> loaded;
    const int* fitting = std::find_if(std::begin(kRenderingSizes), std::end(kRenderingSizes),
                                      [pixels](int size) { return size >= pixels; });
    // 40 picks 48, 16 or less picks 16, and 300, wider than any entry, falls back to 256.
    const int size = fitting != std::end(kRenderingSizes) ? *fitting : kRenderingSizes[7];
    auto found = loaded.find(size);
    if (found == loaded.end()) {
        // Failures are stored too, so an unreadable file is read only once; map nodes never move,
        // so references returned earlier stay valid.
        found = loaded.emplace(size, decodePng(renderingPath(size))).first;
    }
    return found->second;
}

std::optional<QImage> statusBarImage(int size, qreal devicePixelRatio) {
    // Rounding up asks for at least the pixels drawn: 22 at 1.5 asks for 33 and gets the 48
    // rendering.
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
    // The 33-pixel image then reports 22 logical pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon fallbackIcon() {
    return QIcon::fromTheme(kFallbackIconName, QIcon::fromTheme(kFallbackIconNameAlternative));
}

}  // namespace TallyhandBrandAsset
