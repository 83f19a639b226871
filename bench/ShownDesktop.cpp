// Shows the PNG figure's desktop picture over the whole screen and waits, so that screenshots
// taken meanwhile hold wallpaper, text and widgets rather than an empty black screen.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include "DesktopPicture.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QLabel desktop;
    desktop.setWindowFlag(Qt::FramelessWindowHint);
    desktop.setPixmap(
        QPixmap::fromImage(desktopPicture().copy(QRect(QPoint(0, 0), screen.size()))));
    desktop.setGeometry(screen);
    desktop.show();
    return QApplication::exec();
}
