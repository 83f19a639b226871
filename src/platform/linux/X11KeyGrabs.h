#pragma once

#include "platform/KeyMonitor.h"

class QSocketNotifier;
struct _XDisplay;

// Key chords taken with XGrabKey on the root window of a display connection of its own, whose
// events are read on the thread that owns the object. Only the grabbed chords ever reach the
// program; the grabs end with the object.
class X11KeyGrabs final : public KeyMonitor {
    Q_OBJECT

public:
    // Connects to the display in $DISPLAY.
    explicit X11KeyGrabs(QObject* parent = nullptr);
    ~X11KeyGrabs() override;

    bool isAvailable() const override;
    void grab(const QList<Chord>& chords) override;
    QList<Chord> refused() const override { return m_refused; }

private:
    void readEvents();
    void release();

    _XDisplay* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QList<Chord> m_grabbed;
    QList<Chord> m_refused;
};
