// Usage: recording_driver OUTPUT [MILLISECONDS]
// Records the first screen into OUTPUT, with moving content on it, for MILLISECONDS or, without
// it, until the process is killed. Prints "started", then "finished PATH" or "failed: REASON".
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "MovingContent.h"
#include "platform/linux/recorder/FfmpegScreenRecorder.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        say(QStringLiteral("usage: recording_driver OUTPUT [MILLISECONDS]"));
        return 2;
    }
    MovingContent content;
    content.show();

    FfmpegScreenRecorder recorder;
    QObject::connect(&recorder, &ScreenRecorder::started, [&] {
        say(QStringLiteral("started"));
        if (arguments.size() > 2) {
            QTimer::singleShot(arguments[2].toInt(), &recorder, &ScreenRecorder::stop);
        }
    });
    QObject::connect(&recorder, &ScreenRecorder::finished, [](const QString& path) {
        say(QStringLiteral("finished ") + path);
        QCoreApplication::exit(0);
    });
    QObject::connect(&recorder, &ScreenRecorder::failed, [](const QString& reason) {
        say(QStringLiteral("failed: ") + reason);
        QCoreApplication::exit(1);
    });
    recorder.start(arguments[1]);
    return app.exec();
}
