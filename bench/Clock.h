#pragma once

#include <ctime>

// Milliseconds on CLOCK_MONOTONIC, the clock of the client's first-paint marker, so that times
// taken in different processes can be subtracted.
inline double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
