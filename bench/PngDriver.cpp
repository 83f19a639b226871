// Usage: bench_png [REPEATS]
// Encodes one 3840×2160 desktop picture with the screenshot tool's encoder and with Qt's
// default PNG writer, alternately, and prints "ours-ms A qt-ms B ours-bytes C qt-bytes D"
// (median times of REPEATS runs each, default 5).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QBuffer>

#include "Clock.h"
#include "DesktopPicture.h"
#include "Figures.h"
#include "PngEncoder.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QImage picture = desktopPicture();

    std::vector<double> ours;
    std::vector<double> qt;
    qsizetype oursBytes = 0;
    qsizetype qtBytes = 0;
    for (int run = 0; run < repeats; ++run) {
        double start = monotonicMs();
        oursBytes = screencapture::encodePng(picture).size();
        ours.push_back(monotonicMs() - start);

        start = monotonicMs();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        qt.push_back(monotonicMs() - start);
        qtBytes = bytes.size();
    }
    std::printf("ours-ms %.1f qt-ms %.1f ours-bytes %lld qt-bytes %lld\n", median(ours), median(qt),
                static_cast<long long>(oursBytes), static_cast<long long>(qtBytes));
    return 0;
}
