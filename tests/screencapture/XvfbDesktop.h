#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

// A private Xvfb with a black desktop, for one test: the test puts up windows whose every pixel
// it chooses and keeps a copy of what the screen shows, to compare captures with. Being private,
// its screen and clipboard are the test's alone.
class XvfbDesktop {
public:
    explicit XvfbDesktop(QSize size = QSize(1280, 720));
    ~XvfbDesktop();
    XvfbDesktop(const XvfbDesktop&) = delete;
    XvfbDesktop& operator=(const XvfbDesktop&) = delete;

    // Empty when the server is up; otherwise why it is not.
    QString startError() const { return startError_; }

    // This environment with DISPLAY pointing at the server.
    QProcessEnvironment environment() const;

    // A top-level window showing exactly these pixels, above every other window.
    xcb_window_t showWindow(QPoint position, const QImage& content);
    void setCardinals(xcb_window_t window, const char* property, const char* type,
                      const std::vector<uint32_t>& values);

    // Black, with the windows shown so far painted in stacking order.
    const QImage& screen() const { return screen_; }

    xcb_window_t clipboardOwner() const;
    // Makes a window of the test the CLIPBOARD's owner; returns that window.
    xcb_window_t takeClipboard();
    // _NET_WM_PID of a window, 0 when it has none.
    uint32_t windowPid(xcb_window_t window) const;

private:
    xcb_atom_t atom(const char* name) const;
    void sync() const;

    QProcess server_;
    QString display_;
    QString startError_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* root_ = nullptr;
    xcb_window_t clipboardWindow_ = XCB_WINDOW_NONE;
    QImage screen_;
};
