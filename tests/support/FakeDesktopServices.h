#pragma once

#include <QList>
#include <QUrl>

#include "platform/DesktopServices.h"

// Records what would have been handed to the desktop.
class FakeDesktopServices final : public DesktopServices {
public:
    QList<QUrl> opened;

    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return true;
    }
};
