/*
 * Checks that every symbol the main window uses resolves to an icon in the installed fallback
 * theme and tints cleanly, and that the rasters made at build time match that theme's drawing. The
 * first test adds each DesktopPage and ThemeModeOption symbol to a fixed list. Each symbol must
 * resolve, tint to a non-null pixmap, and have its opaque pixels in the tint colour. The second
 * test compares each built raster's alpha with QIcon's own rendering at the same size and a ratio
 * of 1. It then lists the cases where IconRasters::pixmap returns null, leaving the drawing to the
 * theme.
 */
#include <gtest/gtest.h>

#include <QIcon>

#include "shell/DesktopPage.h"
#include "ui/IconRasters.h"
#include "ui/Icons.h"
#include "ui/ThemeModeOption.h"

namespace {

TEST(Icons, EverySymbolOfTheMainWindowHasAnIconInTheFallbackTheme) {
    // Theme search path and name are process-wide settings, so they are set before any lookup, and
    // the test needs that theme installed under that path.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("breeze"));
    QStringList symbols{
        QStringLiteral("paintpalette"), QStringLiteral("moon.fill"),
        QStringLiteral("sun.max.fill"), QStringLiteral("rectangle.portrait.and.arrow.right"),
        QStringLiteral("sidebar.left"), QStringLiteral("gear"),
        QStringLiteral("person"),       QStringLiteral("trash"),
        QStringLiteral("doc.on.doc")};
    for (DesktopPage page : DesktopPages::all) {
        symbols.append(DesktopPages::symbol(page));
    }
    for (ThemeModeOption mode : ThemeModes::all) {
        symbols.append(ThemeModes::symbol(mode));
    }
    for (const QString& symbol : symbols) {
        EXPECT_FALSE(Icons::icon(symbol).isNull()) << symbol.toStdString();
        const QPixmap tinted = Icons::tinted(symbol, QColor(255, 0, 0), 16, 1.0);
        ASSERT_FALSE(tinted.isNull()) << symbol.toStdString();
        // Every drawn pixel carries the tint.
        const QImage image = tinted.toImage();
        bool drawn = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only pixels at least half opaque are held to the colour bounds, so faint edge
                // pixels with partial coverage do not fail the check.
                if (pixel.alpha() >= 128) {
                    drawn = true;
                    // A small tolerance around pure red, rather than exact 255/0/0, allows for
                    // rounding in the tinting.
                    EXPECT_TRUE(pixel.red() > 230 && pixel.green() < 25 && pixel.blue() < 25)
                        << symbol.toStdString();
                }
            }
        }
        // A fully transparent pixmap would pass the colour loop without checking anything, so at
        // least one drawn pixel is required.
        EXPECT_TRUE(drawn) << symbol.toStdString();
    }
    // A name already in freedesktop form is returned unchanged.
    EXPECT_EQ(Icons::freedesktopName(QStringLiteral("edit-delete")), QStringLiteral("edit-delete"));
}

// The icons made at build time stand in for the theme's own: they must draw the same pixels.
TEST(Icons, TheIconsMadeAtBuildTimeDrawAsTheThemeDoes) {
    Icons::useIconTheme();
    // Selecting the same theme the rasters were made from makes QIcon::fromTheme a like-for-like
    // reference.
    QIcon::setThemeName(Icons::kFallbackTheme);
    // The test machine has the fallback theme, so the build made them.
    ASSERT_FALSE(IconRasters::all().empty());
    for (const IconRasters::Raster& raster : IconRasters::all()) {
        const QString name = QLatin1String(raster.name);
        SCOPED_TRACE(name.toStdString() + " " + std::to_string(raster.size));
        const QImage theirs = QIcon::fromTheme(name)
                                  .pixmap(QSize(raster.size, raster.size), 1.0)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage ours = IconRasters::pixmap(name, raster.size, 1.0).toImage();
        ASSERT_EQ(ours.size(), theirs.size());
        int differing = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                differing += qAlpha(ours.pixel(x, y)) != qAlpha(theirs.pixel(x, y)) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
    // Another desktop theme, another ratio or an unmade size: drawn from the theme.
    const QString name = QLatin1String(IconRasters::all().front().name);
    // Size 15 is treated as one that was not made, so null is expected.
    EXPECT_TRUE(IconRasters::pixmap(name, 15, 1.0).isNull());
    // Ratio 2.0 is expected to give null even for a made size.
    EXPECT_TRUE(IconRasters::pixmap(name, IconRasters::kSizes[0], 2.0).isNull());
    // Under another theme name even a made size at ratio 1 returns null, so that theme draws its
    // own icons.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    EXPECT_TRUE(IconRasters::pixmap(name, IconRasters::kSizes[0], 1.0).isNull());
}

}  // namespace
