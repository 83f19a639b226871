#pragma once

#include <optional>

#include <QIcon>
#include <QImage>
#include <QString>

// The logo ("tallyhand-periwinkle", compiled into the program) and its renderings.
namespace TallyhandBrandAsset {

// Stands in for the logo when it is missing (a packaging fault): a wrench and screwdriver.
inline const QString kFallbackIconName = QStringLiteral("tools");
inline const QString kFallbackIconNameAlternative = QStringLiteral("applications-utilities");

// Loaded once, on first use; nothing when the resource is missing or unreadable.
const std::optional<QImage>& cachedLogo();

// The logo scaled smoothly into a square of `size` logical pixels at `devicePixelRatio`;
// nothing without a logo.
std::optional<QImage> statusBarImage(int size, qreal devicePixelRatio = 1.0);
std::optional<QImage> statusBarImage(const std::optional<QImage>& logo, int size,
                                     qreal devicePixelRatio = 1.0);

// The desktop theme's fallback symbol.
QIcon fallbackIcon();

}  // namespace TallyhandBrandAsset
