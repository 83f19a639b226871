#pragma once

#include <QUrl>

// Hands things to the desktop: a file to the user's default application for its type, a web
// address to the browser.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Whether the desktop accepted the request; it returns at once, before anything opens.
    virtual bool openUrl(const QUrl& url) = 0;
};
