#pragma once

#include "platform/DesktopServices.h"

// QDesktopServices: xdg-open and the desktop's default applications.
class QtDesktopServices final : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    // Through xdg-open, whose exit status says whether it found a browser.
    QCoro::Task<bool> openInBrowser(QUrl url) override;
};
