#include "core/AppState.h"

AppState& AppState::shared() {
    // Lives until the process ends, like every shared service.
    static AppState* instance = new AppState;
    return *instance;
}
