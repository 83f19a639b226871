#pragma once

#include "platform/Screenshots.h"

struct PortalResponse;

// Screenshots on a Wayland session, through the desktop's screenshot portal
// (org.freedesktop.portal.Screenshot): the whole screen without asking; an area chosen with the
// screenshot tool's overlay over such a screenshot; a window through the desktop's own picker.
// A desktop that refuses screenshots without asking gets the portal's interactive mode instead.
class PortalScreenshots final : public Screenshots {
public:
    static inline const QString kNoPortal =
        QStringLiteral("Screenshots need the desktop's screenshot portal (xdg-desktop-portal)");
    static inline const QString kCancelled = QStringLiteral("Screenshot cancelled");
    static inline const QString kRefused = QStringLiteral("The desktop refused the screenshot");

    QCoro::Task<Result> take(Kind kind, QString path) override;

private:
    struct Shot;
    static QCoro::Task<Shot> shoot(bool interactive, QString path);
    static QCoro::Task<Result> pickArea(QString screenshot, QString path);
};
