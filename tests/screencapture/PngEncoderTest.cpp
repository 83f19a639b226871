/*
 * Tests the PNG encoder and the atomic file writer. Round-trip tests pass images of several pixel
 * formats through encodePng and decode them with Qt's PNG reader. A structural test walks the
 * chunk list, inflates the IDAT data with zlib, and checks the header fields, the
 * compression-level flag and each row's filter byte. The atomic-write tests check that a rewrite
 * leaves exactly one file holding the newest content, and that a failure names the path and leaves
 * nothing behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include "ExitStatus.h"
#include "PngEncoder.h"

using namespace screencapture;

namespace {

// Something like a desktop: flat areas, a gradient and a block of noise.
QImage sampleImage(QSize size, QImage::Format format) {
    // The image is built in RGB32 and converted at the end, so every format starts from the same
    // pixels: a gradient in the left half, a flat light colour on the right, and seeded noise over
    // the lower-right quarter. Seed 7 keeps runs repeatable.
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            QRgb pixel = qRgb(x * 255 / size.width(), y * 255 / size.height(), 128);
            if (x > size.width() / 2) {
                pixel = qRgb(0xee, 0xee, 0xf0);
            }
            if (x > size.width() * 3 / 4 && y > size.height() / 2) {
                // OR-ing with 0xff000000 sets the alpha byte to opaque, so the random value stays
                // a valid RGB32 pixel.
                pixel = random.generate() | 0xff000000;
            }
            image.setPixel(x, y, pixel);
        }
    }
    return image.convertToFormat(format);
}

struct FormatCase {
    const char* name;
    QImage::Format format;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class PngRoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PngRoundTrip, keepsEveryPixel) {
    // An odd width catches row-length mistakes.
    const QImage source = sampleImage(QSize(333, 77), GetParam().format);
    const QByteArray png = encodePng(source);
    const QImage decoded = QImage::fromData(png, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), source.size());
    // Even for ARGB32 input the output must carry no alpha, which matches the truecolour colour
    // type checked in the structural test.
    EXPECT_FALSE(decoded.hasAlphaChannel());
    // Both sides are converted to RGB32 before comparing, so the check is on pixel values rather
    // than on storage layout. The grayscale source was already reduced to grey, so those grey
    // values must survive exactly.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32),
              source.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(PngEncoder, PngRoundTrip,
                         ::testing::Values(FormatCase{"rgb32", QImage::Format_RGB32},
                                           FormatCase{"argb32", QImage::Format_ARGB32},
                                           FormatCase{"rgb888", QImage::Format_RGB888},
                                           FormatCase{"grayscale", QImage::Format_Grayscale8}),
                         [](const auto& test) { return std::string(test.param.name); });

struct PngLayout {
    QByteArray header;      // IHDR data
    QByteArray compressed;  // all IDAT data
};

// Walks the PNG chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a
// 4-byte type, the data and a 4-byte CRC, hence the step of 12 + length. CRCs are not checked, and
// IDAT data is concatenated because the stream may be split over several chunks.
PngLayout readChunks(const QByteArray& png) {
    PngLayout layout;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, length);
        if (type == "IHDR") {
            layout.header = data;
        } else if (type == "IDAT") {
            layout.compressed += data;
        }
        at += 12 + length;
    }
    return layout;
}

// Inflates into a buffer of exactly the expected size. If the stream is bad or needs more room,
// uncompress does not return Z_OK and an empty array comes back, which the caller's size assertion
// then catches.
QByteArray inflate(const QByteArray& compressed, qsizetype expected) {
    QByteArray out(expected, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(compressed.constData()),
                   static_cast<uLong>(compressed.size())) != Z_OK) {
        return {};
    }
    out.resize(static_cast<qsizetype>(length));
    return out;
}

TEST(PngEncoder, writesRgbRowsWithTheUpFilterAtTheFastestLevel) {
    const QSize size(64, 40);
    const PngLayout layout = readChunks(encodePng(sampleImage(size, QImage::Format_RGB32)));
    ASSERT_EQ(layout.header.size(), 13);
    // IHDR holds 4 bytes of width and 4 of height, so bit depth and colour type sit at offsets 8
    // and 9.
    EXPECT_EQ(layout.header.at(8), 8);  // bit depth
    EXPECT_EQ(layout.header.at(9), 2);  // truecolour without alpha

    ASSERT_GE(layout.compressed.size(), 2);
    // The top two bits of the zlib header's second byte are the FLEVEL field, and 0 there means
    // the fastest compression was used.
    EXPECT_EQ(static_cast<unsigned char>(layout.compressed.at(1)) >> 6, 0)
        << "zlib header does not say 'fastest'";

    // Each raw row is one filter-type byte followed by three bytes per pixel. For 64 pixels that
    // is 1 + 192 = 193 bytes, and 40 rows make 7720.
    const qsizetype rowBytes = 1 + size.width() * 3;
    const QByteArray raw = inflate(layout.compressed, rowBytes * size.height());
    ASSERT_EQ(raw.size(), rowBytes * size.height());
    // The check starts at row 1, so row 0's filter type is left open. Filter type 2 is Up, which
    // stores each byte as its difference from the byte above.
    for (int y = 1; y < size.height(); ++y) {
        EXPECT_EQ(raw.at(y * rowBytes), 2) << "row " << y;
    }
}

TEST(PngEncoder, refusesAnEmptyImage) {
    EXPECT_THROW(encodePng(QImage()), CaptureError);
}

// Writing 5000 bytes and then 5 checks that the second write replaces the file rather than
// overlaying the old content. Listing with QDir::Hidden also catches a hidden temporary file left
// beside the target.
TEST(AtomicWrite, replacesTheWholeFileAndLeavesNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    writeFileAtomically(path, QByteArray(5000, 'a'));
    writeFileAtomically(path, QByteArrayLiteral("short"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("short"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("shot.png")});
}

TEST(AtomicWrite, namesThePathWhenTheFolderIsMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/shot.png"));
    try {
        writeFileAtomically(path, QByteArrayLiteral("png"));
        FAIL() << "no error";
    } catch (const CaptureError& error) {
        EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
            << error.what();
    }
    // A failed write must not leave a partial file at the target.
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
