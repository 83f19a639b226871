#pragma once

#include <memory>

#include "platform/linux/WatchedClipboard.h"

// The CLIPBOARD selection of an X display, on a connection of its own: on GNOME's Wayland
// session, which has no data-control, the clipboard is mirrored to XWayland and read there.
// Large texts come in pieces (INCR), read up to the size limit.
class X11SelectionPasteboard final : public WatchedClipboard {
public:
    // Nothing when the display in $DISPLAY cannot be reached or has no XFIXES.
    static std::shared_ptr<X11SelectionPasteboard> connect();
    ~X11SelectionPasteboard() override;

    struct Session;

private:
    explicit X11SelectionPasteboard(std::unique_ptr<Session> session);
    void serve() override;

    std::unique_ptr<Session> m_session;
};
