// Keeps the screen changing for the recording figures, so that both recorders film the same
// picture: the recording tests' moving bar, over the whole screen.
#include <QApplication>
#include <QScreen>

#include "MovingContent.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MovingContent content;
    content.setGeometry(QGuiApplication::primaryScreen()->geometry());
    content.show();
    return QApplication::exec();
}
