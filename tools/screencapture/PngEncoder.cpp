#include "PngEncoder.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <QSaveFile>

#include <spng.h>

#include "ExitStatus.h"

namespace screencapture {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int status, const char* step) {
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

    // Row by row, so the whole image is never held twice.
    std::vector<unsigned char> row(static_cast<size_t>(image.width()) * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* out = row.data();
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = pixels[x];
            *out++ = static_cast<unsigned char>(qRed(pixel));
            *out++ = static_cast<unsigned char>(qGreen(pixel));
            *out++ = static_cast<unsigned char>(qBlue(pixel));
        }
        check(spng_encode_row(ctx, row.data(), row.size()), "row");
    }

    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    check(error, "finish");
    if (!buffer) {
        throw CaptureError("PNG encoding failed: no output");
    }
    QByteArray png(static_cast<const char*>(buffer), static_cast<qsizetype>(length));
    std::free(buffer);
    return png;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw CaptureError(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace screencapture
