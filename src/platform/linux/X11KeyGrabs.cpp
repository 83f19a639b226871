#include "platform/linux/X11KeyGrabs.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace {

// A grab with each state of Caps Lock (Lock) and Num Lock (Mod2), which X counts as modifiers.
constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned int xModifiers(KeyMonitor::Modifiers modifiers) {
    unsigned int mask = 0;
    mask |= modifiers.testFlag(KeyMonitor::Modifier::shift) ? ShiftMask : 0;
    mask |= modifiers.testFlag(KeyMonitor::Modifier::control) ? ControlMask : 0;
    mask |= modifiers.testFlag(KeyMonitor::Modifier::alt) ? Mod1Mask : 0;
    mask |= modifiers.testFlag(KeyMonitor::Modifier::super) ? Mod4Mask : 0;
    return mask;
}

KeyMonitor::Modifiers modifiersFrom(unsigned int state) {
    KeyMonitor::Modifiers modifiers;
    modifiers.setFlag(KeyMonitor::Modifier::shift, (state & ShiftMask) != 0);
    modifiers.setFlag(KeyMonitor::Modifier::control, (state & ControlMask) != 0);
    modifiers.setFlag(KeyMonitor::Modifier::alt, (state & Mod1Mask) != 0);
    modifiers.setFlag(KeyMonitor::Modifier::super, (state & Mod4Mask) != 0);
    return modifiers;
}

// Another client holding a chord answers the grab with BadAccess, reported asynchronously to
// Xlib's one error handler; it is installed only around a grab and its XSync.
bool accessRefused = false;

int noteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) {
        accessRefused = true;
    }
    return 0;
}

}  // namespace

X11KeyGrabs::X11KeyGrabs(QObject* parent) : KeyMonitor(parent) {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
        return;
    }
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyGrabs::readEvents);
}

X11KeyGrabs::~X11KeyGrabs() {
    if (m_display == nullptr) {
        return;
    }
    release();
    delete m_notifier;
    XCloseDisplay(m_display);
}

bool X11KeyGrabs::isAvailable() const {
    return m_display != nullptr;
}

void X11KeyGrabs::grab(const QList<Chord>& chords) {
    if (m_display == nullptr) {
        return;
    }
    release();
    m_refused.clear();
    const Window root = DefaultRootWindow(m_display);
    XSync(m_display, False);
    for (const Chord& chord : chords) {
        const unsigned int mask = xModifiers(chord.modifiers);
        accessRefused = false;
        XErrorHandler previous = XSetErrorHandler(noteRefusal);
        for (const unsigned int lock : kLockVariants) {
            XGrabKey(m_display, int(chord.keyCode), mask | lock, root, False, GrabModeAsync,
                     GrabModeAsync);
        }
        XSync(m_display, False);
        XSetErrorHandler(previous);
        if (accessRefused) {
            // Whatever variants were taken go back: the chord belongs to the other program.
            for (const unsigned int lock : kLockVariants) {
                XUngrabKey(m_display, int(chord.keyCode), mask | lock, root);
            }
            m_refused.append(chord);
        } else {
            m_grabbed.append(chord);
        }
    }
    XFlush(m_display);
    // XSync may have queued events already: they would not wake the notifier.
    readEvents();
    Q_EMIT refusedChanged();
}

void X11KeyGrabs::release() {
    const Window root = DefaultRootWindow(m_display);
    for (const Chord& chord : std::as_const(m_grabbed)) {
        for (const unsigned int lock : kLockVariants) {
            XUngrabKey(m_display, int(chord.keyCode), xModifiers(chord.modifiers) | lock, root);
        }
    }
    m_grabbed.clear();
    XFlush(m_display);
}

void X11KeyGrabs::readEvents() {
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress) {
            Q_EMIT keyPressed(event.xkey.keycode, modifiersFrom(event.xkey.state));
        }
    }
}
