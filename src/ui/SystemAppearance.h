#pragma once

#include <memory>

#include <QCoroTask>

// Whether the desktop prefers a dark appearance.
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;
    virtual QCoro::Task<bool> prefersDarkMode() = 0;

    // The desktop's own answer: the xdg-desktop-portal "color-scheme" setting when a portal
    // answers with a preference, otherwise the lightness of the platform palette's window colour.
    static std::shared_ptr<SystemAppearance> desktop();
};
