/*
 * Only when the environment variable is exactly "1", an application-wide event filter waits for
 * the first paint of any widget in the given window. It then queues a print of the monotonic time
 * in nanoseconds and removes itself. The watcher is parented to the window, so it also goes away
 * with the window if no paint ever comes.
 */
#include "shell/BenchMarkers.h"

#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace {

// Watches the whole program: a window covered by opaque children gets no paint event itself.
class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QWidget& window) : QObject(&window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget's window() is compared, so a paint of any child inside the window counts as
        // well as one of the window itself.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            // The filter is removed before anything else, so further paints in the same repaint
            // cannot print a second mark.
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued: runs once this repaint (children included) has been flushed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    // Seconds and nanoseconds are folded into one count: 12 s and 500 ns print as
                    // 12000000500.
                    std::printf("tallyhand-bench first-paint %lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        // Returning false lets every event, the paint included, go on to its widget.
        return false;
    }

private:
    QWidget& m_window;
};

}  // namespace

void BenchMarkers::watchFirstPaint(QWidget& window) {
    if (qgetenv("TALLYHAND_BENCH_MARKERS") != "1") {
        return;
    }
    QCoreApplication::instance()->installEventFilter(new FirstPaintWatcher(window));
}
