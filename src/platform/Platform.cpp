/*
 * Keeps one implementation per interface type in a process-wide map keyed by type_index, holding
 * type-erased shared pointers. Installing again for the same type replaces the earlier entry.
 */
#include "platform/Platform.h"

#include <unordered_map>

#include <QtGlobal>

namespace {

std::unordered_map<std::type_index, std::shared_ptr<void>>& registry() {
    static std::unordered_map<std::type_index, std::shared_ptr<void>> implementations;
    return implementations;
}

}  // namespace

void Platform::reset() {
    registry().clear();
}

void Platform::put(std::type_index key, std::shared_ptr<void> implementation) {
    registry()[key] = std::move(implementation);
}

const std::shared_ptr<void>* Platform::find(std::type_index key) {
    const auto found = registry().find(key);
    // An entry that holds a null pointer counts as missing, so has() is false for it and get()
    // aborts.
    return found == registry().end() || !found->second ? nullptr : &found->second;
}

const std::shared_ptr<void>& Platform::take(std::type_index key) {
    const std::shared_ptr<void>* found = find(key);
    if (found == nullptr) {
        qFatal("Platform: no implementation installed for %s", key.name());
    }
    return *found;
}
