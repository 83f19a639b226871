#pragma once

#include <stdexcept>

// What the API client throws when a request does not give the answer asked for: no answer,
// a refused answer, or one that cannot be read. Services catch this, never more: any other
// exception is a programming error and must not be reported as a network failure.
class ApiFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
