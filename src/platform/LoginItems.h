#pragma once

// Starting the program when the user logs in to the desktop.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    // Both yield whether the desktop now starts the program at login as asked.
    virtual bool registerProgram() = 0;
    virtual bool unregisterProgram() = 0;
    virtual bool isRegistered() const = 0;
};
