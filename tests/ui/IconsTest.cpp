#include <gtest/gtest.h>

#include <QIcon>

#include "shell/DesktopPage.h"
#include "ui/Icons.h"
#include "ui/ThemeModeOption.h"

namespace {

TEST(Icons, EverySymbolOfTheMainWindowHasAnIconInTheFallbackTheme) {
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
                if (pixel.alpha() >= 128) {
                    drawn = true;
                    EXPECT_TRUE(pixel.red() > 230 && pixel.green() < 25 && pixel.blue() < 25)
                        << symbol.toStdString();
                }
            }
        }
        EXPECT_TRUE(drawn) << symbol.toStdString();
    }
    EXPECT_EQ(Icons::freedesktopName(QStringLiteral("edit-delete")), QStringLiteral("edit-delete"));
}

}  // namespace
