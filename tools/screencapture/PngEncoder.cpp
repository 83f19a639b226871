/*
 * Encodes a QImage as an 8-bit RGB PNG in memory with libspng and writes bytes to disk through
 * QSaveFile. encodePng feeds the image to the encoder one strip of rows at a time. Every libspng
 * status passes through check, so any failed step becomes a CaptureError, as do write failures.
 */
#include "PngEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QSaveFile>

#include <spng.h>

#include "ExitStatus.h"

namespace screencapture {

namespace {

// Lets unique_ptr free the encoder context on every return and throw.
struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int status, const char* step) {
    // SPNG_EOI counts as success: the encoder reports it once the last row has been given.
    if (status != 0 && status != SPNG_EOI) {
        throw CaptureError(std::string("PNG encoding failed (") + step +
                           "): " + spng_strerror(status));
    }
}

}  // namespace

QByteArray encodePng(const QImage& source) {
    if (source.isNull()) {
        throw CaptureError("PNG encoding failed: the image is empty");
    }
    // Any other format is converted to RGB32 once, so every strip is built from rows of a known
    // layout. The alpha of an ARGB32 source is dropped when a strip becomes RGB888.
    const QImage image =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_RGB32);

    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        throw CaptureError("PNG encoding failed: out of memory");
    }
    spng_ctx* ctx = context.get();
    check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1), "buffer");
    check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1), "level");
    check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP), "filter");

    spng_ihdr header{};
    header.width = static_cast<uint32_t>(image.width());
    header.height = static_cast<uint32_t>(image.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    check(spng_set_ihdr(ctx, &header), "header");
    check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
          "start");

    // In strips of rows, so the whole image is never held twice; Qt's converter to packed RGB
    // is vectorised.
    constexpr int kStripRows = 32;
    // For example, a 1000-row image makes 31 strips of 32 rows and a last one of 8.
    for (int top = 0; top < image.height(); top += kStripRows) {
        const int rows = std::min(kStripRows, image.height() - top);
        // The strip wraps the image's own rows without copying them; only the RGB888 result is new
        // memory.
        const QImage strip = QImage(image.constScanLine(top), image.width(), rows,
                                    image.bytesPerLine(), image.format())
                                 .convertToFormat(QImage::Format_RGB888);
        // Each row handed to the encoder is exactly width × 3 bytes, so any padding at the end of
        // the strip's scan lines is not sent.
        const size_t rowBytes = static_cast<size_t>(image.width()) * 3;
        for (int y = 0; y < rows; ++y) {
            check(spng_encode_row(ctx, strip.constScanLine(y), rowBytes), "row");
        }
    }

    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    check(error, "finish");
    if (!buffer) {
        throw CaptureError("PNG encoding failed: no output");
    }
    QByteArray png(static_cast<const char*>(buffer), static_cast<qsizetype>(length));
    // libspng allocated the buffer for the caller. Its bytes are copied into the QByteArray first
    // and only then freed.
    std::free(buffer);
    return png;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // On any failure the QSaveFile is dropped without commit, so a file already at path stays as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw CaptureError(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace screencapture
