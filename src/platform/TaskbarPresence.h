#pragma once

// Whether the program's top-level windows appear in the desktop's taskbar ("regular") or only
// the tray icon represents the program ("accessory").
class TaskbarPresence {
public:
    virtual ~TaskbarPresence() = default;

    // Applies to the windows on screen at once and to every window shown later.
    virtual void setShownInTaskbar(bool shown) = 0;
    virtual bool isShownInTaskbar() const = 0;

    // False where the desktop does not let a program leave the taskbar (Wayland): the wish is
    // kept, and the windows stay in the taskbar.
    virtual bool canHideFromTaskbar() const = 0;
};
