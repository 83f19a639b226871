// Writes the C++ source of IconRasters::all(): the fallback theme's icons for the program's
// symbols at IconRasters::kSizes, drawn as the program would draw them from the theme.
// Usage: tallyhand-icon-rasters OUTPUT.cpp   (needs no display)
#include <cstdio>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTextStream>

#include "ui/IconRasters.h"
#include "ui/Icons.h"

// Exits with 2 on wrong arguments and 1 if the output file cannot be opened. It returns 0
// otherwise, including when no icon was found at all.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tallyhand-icon-rasters OUTPUT.cpp\n", stderr);
        return 2;
    }
    // Set before QGuiApplication is constructed, so the platform plugin in use is offscreen and no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Icons::useIconTheme();
    // Set after useIconTheme, so every lookup below resolves in the fallback theme.
    QIcon::setThemeName(Icons::kFallbackTheme);

    QString arrays;
    QString table;
    int count = 0;
    for (const QString& name : Icons::freedesktopNames()) {
        const QIcon icon = QIcon::fromTheme(name);
        // Names the theme lacks get no array and no table row.
        if (icon.isNull()) {
            continue;
        }
        for (const int size : IconRasters::kSizes) {
            // A device pixel ratio of 1.0 makes the size count pixels. The premultiplied ARGB32
            // format lets each scan line be read as QRgb values below.
            const QImage image = icon.pixmap(QSize(size, size), 1.0)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (image.isNull()) {
                continue;
            }
            // Only the alpha channel is kept, one byte per pixel, row by row; a 16×16 raster
            // becomes 256 values in an array named a0, a1, … by count.
            arrays += QStringLiteral("const unsigned char a%1[] = {").arg(count);
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    arrays += QString::number(qAlpha(line[x])) + QLatin1Char(',');
                }
            }
            arrays += QStringLiteral("};\n");
            // A table row holds the name, the requested size, the actual width and height, which
            // QIcon may make smaller than requested, and the matching array.
            table += QStringLiteral("    {\"%1\", %2, %3, %4, a%5},\n")
                         .arg(name)
                         .arg(size)
                         .arg(image.width())
                         .arg(image.height())
                         .arg(count);
            ++count;
        }
    }

    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "tallyhand-icon-rasters: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&output);
    out << "// Made by tallyhand-icon-rasters.\n#include \"ui/IconRasters.h\"\n\n";
    // With no raster at all, all() returns an empty span.
    if (count == 0) {
        std::fputs("tallyhand-icon-rasters: no fallback icon theme: icons drawn at run time\n",
                   stderr);
        out << "std::span<const IconRasters::Raster> IconRasters::all() {\n    return {};\n}\n";
        return 0;
    }
    out << "namespace {\n\n"
        << arrays << "\nconstexpr IconRasters::Raster kRasters[] = {\n"
        << table << "};\n\n}  // namespace\n\n"
        << "std::span<const IconRasters::Raster> IconRasters::all() {\n    return kRasters;\n}\n";
    return 0;
}
