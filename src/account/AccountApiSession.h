#pragma once

#include "core/ApiSession.h"

// The API client's session: the base URL from the preferences and the token from the keychain,
// both read afresh for every request so that a sign-in, sign-out or new address applies at once.
class AccountApiSession : public ApiSession {
public:
    // Makes it the session of `ApiClient::shared()`.
    static void install();

    QString baseURL() const override;
    std::optional<QString> token() const override;
};
