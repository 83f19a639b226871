#pragma once

#include <span>

#include <QPixmap>
#include <QString>

// The fallback theme's icons at the sizes the first screens draw, made when the program is built
// (tools/icon-rasters): drawing them from the theme at start-up would load QtSvg and read the
// theme's index. Only their coverage is kept, as the screens tint every icon.
namespace IconRasters {

struct Raster {
    const char* name;  // freedesktop name
    int size;          // logical pixels
    int width;         // pixels
    int height;
    const unsigned char* alpha;  // width × height coverage values, row by row
};

// The sizes made, at a device pixel ratio of 1.
inline constexpr int kSizes[] = {12, 13, 14, 16, 18, 20, 24, 32};

// Every raster made; none when the build found no fallback theme.
std::span<const Raster> all();

// The icon `name` at `size` as the theme would draw it, in black; null when none was made, or
// when the desktop's icon theme is not the fallback theme.
QPixmap pixmap(const QString& name, int size, qreal devicePixelRatio);

}  // namespace IconRasters
