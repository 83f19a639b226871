/*
 * When the TALLYHAND_BENCH_MARKERS variable is exactly "1", prints one line with the monotonic
 * clock in nanoseconds once the main window first paints; otherwise nothing is installed.
 */
#include "app/BenchMarkers.h"

#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace {

class FirstPaintWatcher : public QObject {
public:
    using QObject::QObject;

    // Returns false every time, so the paint still reaches the window; the filter removes itself
    // on the first Paint event, so the marker fires once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: runs once this repaint (children included) has been flushed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    // Seconds and nanoseconds are folded into one count: 2 s and 500 ns print as
                    // 2000000500.
                    std::printf("tallyhand-bench first-paint %lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void BenchMarkers::watchFirstPaint(QWidget& window) {
    if (qgetenv("TALLYHAND_BENCH_MARKERS") != "1") {
        return;
    }
    window.installEventFilter(new FirstPaintWatcher(&window));
}
