/*
 * Writes a 1600×900 picture, red with a blue right half, as PNG in four pixel formats, and reads
 * it back through ImageLoading::load, awaited to completion. One read fills a 200×200 box and one
 * fits inside it. Both keep the aspect ratio, and both must keep red at a quarter of the width and
 * blue at three quarters. The suite is instantiated once per PictureCase row, and each row's name
 * becomes the test-name suffix.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "support/Await.h"
#include "ui/ImageLoading.h"

namespace {

using testing_support::await;

// One storage format for the picture. Its name is printed in failures and used as the generated
// test-name suffix.
struct PictureCase {
    const char* name;
    QImage::Format format;
};
// gtest calls this when printing a parameter, so failure messages show the case name instead of
// raw bytes.
void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageLoadingTest : public testing::TestWithParam<PictureCase> {};

// Red with a blue right half, stored in the row's format: the picture read back at a smaller
// size is the same picture, whatever way the file stores its pixels.
TEST_P(ImageLoadingTest, APictureIsReadAtTheSizeAskedWithItsColours) {
    QImage drawn(1600, 900, QImage::Format_RGB32);
    drawn.fill(Qt::red);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = drawn.width() / 2; x < drawn.width(); ++x) {
            drawn.setPixelColor(x, y, Qt::blue);
        }
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    // The palette is used only by the indexed and mono conversions. ThresholdDither maps every
    // pixel to one of its two colours, with no dither pattern that could move the sampled pixels.
    const QList<QRgb> palette{qRgb(255, 0, 0), qRgb(0, 0, 255)};
    const QImage stored = drawn.convertToFormat(GetParam().format, palette, Qt::ThresholdDither);
    ASSERT_TRUE(stored.save(path, "PNG"));

    const QImage covering =
        await(ImageLoading::load(path, QSize(200, 200), Qt::KeepAspectRatioByExpanding));
    // Covering scales by 200/900, so the width is 1600×200/900 = 355.5, which comes back as 355.
    EXPECT_EQ(covering.size(), QSize(355, 200));
    const QImage fitting = await(ImageLoading::load(path, QSize(200, 200)));
    // Fitting scales by 200/1600 = 0.125, so the height is 900×0.125 = 112.5, which comes back as
    // 112.
    EXPECT_EQ(fitting.size(), QSize(200, 112));
    for (const QImage& image : {covering, fitting}) {
        // Samples are taken at a quarter and three quarters of the width on the middle row, well
        // away from the red/blue split, so scaling blur there cannot affect them.
        EXPECT_EQ(image.pixelColor(image.width() / 4, image.height() / 2), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(image.width() * 3 / 4, image.height() / 2), QColor(Qt::blue));
    }
    // Never made larger than it is, and nothing for what is not a picture.
    EXPECT_EQ(await(ImageLoading::load(path, QSize(4000, 4000))).size(), QSize(1600, 900));
    EXPECT_TRUE(await(ImageLoading::load(folder.filePath(QStringLiteral("none.png")))).isNull());
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageLoadingTest,
                         testing::Values(PictureCase{"truecolour", QImage::Format_RGB32},
                                         PictureCase{"withAlpha", QImage::Format_ARGB32},
                                         PictureCase{"palette", QImage::Format_Indexed8},
                                         PictureCase{"twoColours", QImage::Format_Mono}),
                         [](const testing::TestParamInfo<PictureCase>& row) {
                             // gtest requires generated names made of letters, digits and
                             // underscores, which is why the case names have no spaces.
                             return std::string(row.param.name);
                         });

}  // namespace
