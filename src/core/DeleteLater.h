#pragma once

#include <QObject>

// The deleter of a `std::unique_ptr` to a QObject that may still be inside one of its own
// signals when it is let go (a reply a coroutine resumed from, a dialog, a window).
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object != nullptr) {
            object->deleteLater();
        }
    }
};
