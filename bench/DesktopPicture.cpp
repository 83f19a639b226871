/*
 * Paints a 3840×2160 RGB32 image: a diagonal gradient first, then off-screen Qt widgets rendered
 * into it at fixed positions, and last a dark strip along the bottom edge.
 */
#include "DesktopPicture.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>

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
    // Without the license file, the editor gets 20000 copies of "text " so the picture still holds
    // text.
    editor.setPlainText(text.isEmpty() ? QStringLiteral("text ").repeated(20000) : text);
    editor.resize(1500, 1800);
    editor.render(&painter, QPoint(80, 120));

    QListWidget files;
    // Lists the file names in /usr/bin, and an unreadable directory leaves the list empty.
    files.addItems(QDir(QStringLiteral("/usr/bin")).entryList(QDir::Files));
    files.resize(900, 1800);
    files.render(&painter, QPoint(1700, 200));

    QCalendarWidget calendar;
    calendar.resize(1000, 800);
    calendar.render(&painter, QPoint(2700, 300));

    painter.fillRect(QRect(0, 2100, 3840, 60), QColor(20, 20, 24));
    return picture;
}
