#pragma once

#include "platform/KeyMonitor.h"

// A key monitor the test presses keys on; it can play a chord another program holds.
class FakeKeyMonitor final : public KeyMonitor {
    Q_OBJECT

public:
    QList<QList<Chord>> grabs;
    QList<Chord> heldElsewhere;

    bool isAvailable() const override { return true; }
    void grab(const QList<Chord>& chords) override {
        grabs.append(chords);
        Q_EMIT refusedChanged();
    }
    QList<Chord> refused() const override {
        QList<Chord> refusedChords;
        for (const Chord& chord : grabs.value(grabs.size() - 1)) {
            if (heldElsewhere.contains(chord)) {
                refusedChords.append(chord);
            }
        }
        return refusedChords;
    }

    void press(quint32 keyCode, Modifiers modifiers) { Q_EMIT keyPressed(keyCode, modifiers); }
};
