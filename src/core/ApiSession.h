#pragma once

#include <optional>

#include <QString>

// Where the API client sends its requests and with which session token: the account layer
// answers. Until one is installed, every request is refused before sending.
class ApiSession {
public:
    virtual ~ApiSession() = default;

    // The API base URL, without a trailing "/".
    virtual QString baseURL() const = 0;
    // The stored session token; nullopt while signed out.
    virtual std::optional<QString> token() const = 0;
};
