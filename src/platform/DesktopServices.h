#pragma once

#include <QUrl>

#include <QCoroTask>

// Hands things to the desktop: a file to the user's default application for its type, a web
// address to the browser.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Whether the desktop accepted the request; it returns at once, before anything opens.
    virtual bool openUrl(const QUrl& url) = 0;

    // A web address in the user's browser, for when it matters that one opened: false when the
    // desktop found no browser.
    virtual QCoro::Task<bool> openInBrowser(QUrl url) { co_return openUrl(url); }
};
