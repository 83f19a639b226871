#pragma once

#include <QObject>
#include <QString>

// Films the first screen into an H.264 MP4 file. Calls return at once; every outcome arrives on
// the owner's thread as a signal:
//   start → `started`, or `failed` when nothing is being recorded;
//   stop  → `finished` once the file is completely written and closed;
//   a recording that breaks off (display gone, disk full) → `failed`, with what was recorded
//   up to then left in the file as a playable movie.
// Each `start` therefore ends in exactly one `failed` or `finished`, and the recorder is idle
// again when it arrives.
class ScreenRecorder : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Ignored while a recording is starting or running.
    virtual void start(const QString& outputPath) = 0;

    // Ignored when idle. A stop while starting ends the recording as soon as it has begun.
    virtual void stop() = 0;

Q_SIGNALS:
    void started();
    // `description` is a plain sentence for the user, e.g. "cannot connect to the X display :5".
    void failed(const QString& description);
    // The file may be missing when it could not be created (reported on standard output).
    void finished(const QString& outputPath);
};
