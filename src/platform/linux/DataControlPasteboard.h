#pragma once

#include <memory>

#include "platform/linux/WatchedClipboard.h"

// The clipboard of a Wayland desktop that offers the data-control protocol (sway and the other
// wlroots desktops, KDE Plasma).
class DataControlPasteboard final : public WatchedClipboard {
public:
    // Nothing when there is no Wayland display or the compositor offers no data-control.
    static std::shared_ptr<DataControlPasteboard> connect();
    ~DataControlPasteboard() override;

    struct Session;

private:
    explicit DataControlPasteboard(std::unique_ptr<Session> session);
    void serve() override;

    std::unique_ptr<Session> m_session;
};
