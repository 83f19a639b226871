#pragma once

#include <vector>

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

namespace screencapture {

// The X display's root window: the whole desktop across all monitors, in device pixels.
// Holds its own connection, so it works before (and without) a Qt application.
class X11Desktop {
public:
    // Connects to $DISPLAY; throws CaptureError with a one-line reason when there is none.
    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    QRect geometry() const;

    // The pixels shown right now (without the pointer), Format_RGB32.
    QImage grab() const;

    // The visible top-level windows, topmost first, in root coordinates: the window manager's
    // frame with its decorations, less the shadow margins of client-side decorations.
    std::vector<QRect> topLevelWindows() const;

private:
    xcb_window_t findClient(xcb_window_t window, int depth) const;
    QRect outerGeometry(xcb_window_t window) const;
    QRect visibleWindowArea(xcb_window_t frame) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
};

}  // namespace screencapture
