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

// The smallest compiled-in rendering of the logo at least `pixels` wide (the largest, 256, when
// none is), each loaded once, on first use; nothing when it is missing or unreadable. Drawing
// from a rendering near the size wanted keeps start-up from decoding the large one.
const std::optional<QImage>& logo(int pixels);

// The logo scaled smoothly into a square of `size` logical pixels at `devicePixelRatio`;
// nothing without a logo.
std::optional<QImage> statusBarImage(int size, qreal devicePixelRatio = 1.0);
std::optional<QImage> statusBarImage(const std::optional<QImage>& logo, int size,
                                     qreal devicePixelRatio = 1.0);

// The window icon: the logo's small renderings, as window managers show it. Empty without them.
QIcon windowIcon();

// The desktop theme's fallback symbol.
QIcon fallbackIcon();

}  // namespace TallyhandBrandAsset
