#pragma once

#include <QMetaObject>
#include <QStringList>

#include "platform/ScreenRecorder.h"

// A recorder driven by the test: it records the calls and reports only when told to, queued
// on the event loop as the real one does.
class FakeScreenRecorder final : public ScreenRecorder {
public:
    QStringList starts;  // output path of each start
    int stops = 0;

    void start(const QString& outputPath) override { starts.append(outputPath); }
    void stop() override { ++stops; }

    void reportStarted() {
        queue([this] { Q_EMIT started(); });
    }
    void reportFailed(const QString& description) {
        queue([this, description] { Q_EMIT failed(description); });
    }
    void reportFinished() {
        queue([this] { Q_EMIT finished(starts.value(starts.size() - 1)); });
    }

private:
    template <typename Report>
    void queue(Report report) {
        QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
    }
};
