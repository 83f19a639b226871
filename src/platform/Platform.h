#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>

// The one place that hands out the current implementation of each desktop capability
// (credential store, pasteboard, screenshot launcher, ...). `main` installs the Linux
// implementations; tests install fakes. Services ask for the interface only.
class Platform {
public:
    template <typename Interface>
    static void install(std::shared_ptr<Interface> implementation) {
        put(typeid(Interface), std::move(implementation));
    }

    // The installed implementation; a missing one is a wiring fault and aborts with its name.
    template <typename Interface>
    static Interface& get() {
        return *static_cast<Interface*>(take(typeid(Interface)).get());
    }

    template <typename Interface>
    static bool has() {
        return find(typeid(Interface)) != nullptr;
    }

    // Drops every implementation (tests, between cases).
    static void reset();

private:
    static void put(std::type_index key, std::shared_ptr<void> implementation);
    static const std::shared_ptr<void>& take(std::type_index key);
    static const std::shared_ptr<void>* find(std::type_index key);
};
