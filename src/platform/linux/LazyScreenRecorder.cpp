/*
 * Defers loading the recorder module until the first start(), then forwards calls to the module's
 * recorder and relays its started, failed and finished signals as its own.
 */
#include "platform/linux/LazyScreenRecorder.h"

#include "platform/linux/RecorderLibrary.h"

LazyScreenRecorder::LazyScreenRecorder(QObject* parent) : ScreenRecorder(parent) {}

LazyScreenRecorder::~LazyScreenRecorder() = default;

void LazyScreenRecorder::start(const QString& outputPath) {
    if (!m_recorder) {
        QString error;
        // A failed load leaves m_recorder null, so the next start() tries the load again.
        m_recorder = RecorderLibrary::shared().screenRecorder(error);
        if (!m_recorder) {
            // Outcomes always arrive as signals after the call has returned.
            QMetaObject::invokeMethod(
                this, [this, error] { Q_EMIT failed(error); }, Qt::QueuedConnection);
            return;
        }
        connect(m_recorder.get(), &ScreenRecorder::started, this, &ScreenRecorder::started);
        connect(m_recorder.get(), &ScreenRecorder::failed, this, &ScreenRecorder::failed);
        connect(m_recorder.get(), &ScreenRecorder::finished, this, &ScreenRecorder::finished);
    }
    m_recorder->start(outputPath);
}

void LazyScreenRecorder::stop() {
    if (m_recorder) {
        // Before any successful load there is nothing to stop.
        m_recorder->stop();
    }
}
