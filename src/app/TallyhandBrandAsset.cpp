#include "app/TallyhandBrandAsset.h"

#include <QPainter>

namespace TallyhandBrandAsset {

const std::optional<QImage>& cachedLogo() {
    static const std::optional<QImage> logo = []() -> std::optional<QImage> {
        QImage image(QStringLiteral(":/brand/tallyhand-periwinkle.png"));
        return image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image));
    }();
    return logo;
}

std::optional<QImage> statusBarImage(int size, qreal devicePixelRatio) {
    return statusBarImage(cachedLogo(), size, devicePixelRatio);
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
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon fallbackIcon() {
    return QIcon::fromTheme(kFallbackIconName, QIcon::fromTheme(kFallbackIconNameAlternative));
}

}  // namespace TallyhandBrandAsset
