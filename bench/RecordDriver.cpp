// Usage: bench_record OUTPUT MILLISECONDS
// Records the first screen with the client's recorder for MILLISECONDS after it has started,
// then stops and waits for the file. Exits 0 once the file is complete.
#include <cstdio>

#include <QGuiApplication>
#include <QTimer>

#include "platform/linux/recorder/FfmpegScreenRecorder.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: bench_record OUTPUT MILLISECONDS\n", stderr);
        return 2;
    }
    FfmpegScreenRecorder recorder;
    QObject::connect(&recorder, &ScreenRecorder::started, &recorder, [&] {
        QTimer::singleShot(arguments[2].toInt(), &recorder, &ScreenRecorder::stop);
    });
    QObject::connect(&recorder, &ScreenRecorder::finished, &application,
                     [] { QCoreApplication::exit(0); });
    QObject::connect(&recorder, &ScreenRecorder::failed, &application, [](const QString& reason) {
        std::fprintf(stderr, "bench_record: %s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    recorder.start(arguments[1]);
    return QGuiApplication::exec();
}
