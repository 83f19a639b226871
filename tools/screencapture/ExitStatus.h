#pragma once

#include <stdexcept>

namespace screencapture {

// The client reads only "0 = a capture was delivered"; the other values help scripts and people.
enum ExitStatus : int {
    Captured = 0,
    Cancelled = 1,
    BadArguments = 2,
    Failed = 3,
};

// A failure that ends the tool with ExitStatus::Failed; what() is the one-line message.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace screencapture
