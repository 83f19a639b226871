#include "platform/linux/X11TaskbarPresence.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* x11Display() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

bool isOurTopLevel(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) {
        return false;
    }
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

}  // namespace

X11TaskbarPresence::X11TaskbarPresence() {
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
}

void X11TaskbarPresence::setShownInTaskbar(bool shown) {
    m_shown = shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isOurTopLevel(widget) && widget->isVisible()) {
            requestMappedState(widget);
        }
    }
}

bool X11TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
    // Sent before the window is mapped: the state written now is the one it is mapped with.
    if (event->type() == QEvent::Show && isOurTopLevel(watched)) {
        writeUnmappedState(static_cast<QWidget*>(watched));
    }
    return false;
}

void X11TaskbarPresence::writeUnmappedState(QWidget* window) const {
    Display* display = x11Display();
    if (display == nullptr) {
        return;
    }
    const auto id = static_cast<Window>(window->winId());
    const Atom state = atom(display, "_NET_WM_STATE");
    const Atom skip = atom(display, "_NET_WM_STATE_SKIP_TASKBAR");

    // Keep whatever else is in the state (Qt merges its own hints into it when mapping).
    QList<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr) {
        if (type == XA_ATOM && format == 32) {
            const auto* values = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (values[i] != skip) {
                    atoms.append(values[i]);
                }
            }
        }
        XFree(data);
    }
    if (!m_shown) {
        atoms.append(skip);
    }
    if (atoms.isEmpty()) {
        XDeleteProperty(display, id, state);
    } else {
        XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.constData()),
                        static_cast<int>(atoms.size()));
    }
    XFlush(display);
}

void X11TaskbarPresence::requestMappedState(QWidget* window) const {
    Display* display = x11Display();
    if (display == nullptr) {
        return;
    }
    // The window manager owns the state of a mapped window: ask it (EWMH _NET_WM_STATE).
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = static_cast<Window>(window->winId());
    message.xclient.message_type = atom(display, "_NET_WM_STATE");
    message.xclient.format = 32;
    message.xclient.data.l[0] = m_shown ? 0 : 1;  // remove : add
    message.xclient.data.l[1] = static_cast<long>(atom(display, "_NET_WM_STATE_SKIP_TASKBAR"));
    message.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display);
}
