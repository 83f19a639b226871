// Usage: bench_png [REPEATS]
// Encodes one 3840×2160 desktop picture with the screenshot tool's encoder and with Qt's
// default PNG writer, alternately, and prints "ours-ms A qt-ms B ours-bytes C qt-bytes D"
// (median times of REPEATS runs each, default 5).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>

#include "Clock.h"
#include "Figures.h"
#include "PngEncoder.h"

namespace {

// Wallpaper gradient plus real widgets (text, lists, a calendar) drawn into it, so that the
// encoders see what a screenshot holds: smooth areas, flat areas and anti-aliased text.
QImage desktopPicture() {
    QImage picture(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient wallpaper(0, 0, 3840, 2160);
    wallpaper.setColorAt(0, QColor(32, 58, 96));
    wallpaper.setColorAt(1, QColor(140, 70, 110));
    painter.fillRect(picture.rect(), wallpaper);

    QFile license(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    QString text;
    if (license.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(license.readAll());
    }
    QPlainTextEdit editor;
    editor.setPlainText(text.isEmpty() ? QStringLiteral("text ").repeated(20000) : text);
    editor.resize(1500, 1800);
    editor.render(&painter, QPoint(80, 120));

    QListWidget files;
    files.addItems(QDir(QStringLiteral("/usr/bin")).entryList(QDir::Files));
    files.resize(900, 1800);
    files.render(&painter, QPoint(1700, 200));

    QCalendarWidget calendar;
    calendar.resize(1000, 800);
    calendar.render(&painter, QPoint(2700, 300));

    painter.fillRect(QRect(0, 2100, 3840, 60), QColor(20, 20, 24));
    return picture;
}

}  // namespace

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
