#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Database.h"

namespace devserver {

struct User {
    std::string id;
    std::string email;
    std::string plan;
};

// Accounts and their session tokens. Tokens are kept only as hashes.
class Accounts {
public:
    explicit Accounts(Database& db) : db_(db) {}

    // The account with this e-mail, created on first use (no passwords on this server).
    User findOrCreate(std::string_view email);
    // Makes `token` a valid session of the account (used for --token at start).
    void addSession(const User& user, std::string_view token);
    std::string issueSession(const User& user);
    std::optional<User> userForToken(std::string_view token);

private:
    Database& db_;
};

// A plausible address: something@domain, no blanks or control characters, sensible length.
bool isValidEmail(std::string_view email);

}  // namespace devserver
