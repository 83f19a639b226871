#pragma once

#include <string>
#include <string_view>

namespace devserver {

// Random identifiers, tokens and slugs from the system's CSPRNG.
std::string newId();
std::string newToken();
std::string newSlug();
std::string newBlobName();

// Session tokens are looked up by their SHA-256; the token itself is never stored.
std::string tokenHash(std::string_view token);

// Share passwords: salted PBKDF2, stored as "pbkdf2-sha256$iterations$salt$hash".
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace devserver
