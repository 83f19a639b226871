// The start-up reference: the least a Qt Widgets program does to show one empty window, with
// the same first-paint marker and window size as the client's main window.
#include <QApplication>
#include <QWidget>

#include "shell/BenchMarkers.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("reference"));
    window.resize(1200, 760);
    BenchMarkers::watchFirstPaint(window);
    window.show();
    return QApplication::exec();
}
