#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace screencapture {

// Encodes an opaque screenshot as an RGB PNG with libspng: zlib level 1 and the UP filter,
// about three times faster than QImage::save for a desktop image at nearly the same size.
// Throws CaptureError.
QByteArray encodePng(const QImage& image);

// Writes the bytes to path through a temporary file in the same folder and a rename, so a
// reader never sees a partial PNG. Throws CaptureError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace screencapture
