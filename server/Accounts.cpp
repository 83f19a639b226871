/*
 * Keeps the server's accounts and sessions in the database: findOrCreate returns the user for an
 * address and inserts a free-plan user the first time, addSession and issueSession store a session
 * row keyed by the token's hash, and userForToken goes back from a token to its user through the
 * same hash. Each of these runs its queries inside db_.transaction.
 */
#include "Accounts.h"

#include "Crypto.h"
#include "Timestamps.h"

namespace devserver {

namespace {

constexpr std::string_view kPlan = "free";

std::optional<User> readUser(Database& db, std::string_view sql, const std::string& key) {
    auto row = db.query(sql, {key});
    if (!row.step()) {
        return std::nullopt;
    }
    return User{row.text(0), row.text(1), row.text(2)};
}

}  // namespace

bool isValidEmail(std::string_view email) {
    if (email.empty() || email.size() > 254) {
        return false;
    }
    for (unsigned char c : email) {
        // Bytes at or below space, and DEL, are refused; bytes from 0x80 up pass this check.
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    // Exactly one '@', neither first nor last: "a@b" passes, while "@b", "a@" and "a@b@c" fail.
    const auto at = email.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
           email.find('@', at + 1) == std::string_view::npos;
}

User Accounts::findOrCreate(std::string_view email) {
    return db_.transaction([&] {
        const std::string address(email);
        // The lookup and the insert share one transaction, so the insert only runs after the
        // lookup in that transaction found no row.
        if (auto user =
                readUser(db_, "SELECT id, email, plan FROM users WHERE email = ?", address)) {
            return *user;
        }
        User user{newId(), address, std::string(kPlan)};
        db_.run("INSERT INTO users (id, email, plan, created_at) VALUES (?, ?, ?, ?)",
                {user.id, user.email, user.plan, nowIso()});
        return user;
    });
}

void Accounts::addSession(const User& user, std::string_view token) {
    db_.transaction([&] {
        // Adding a token whose hash is already stored moves that session to this user instead of
        // failing on the duplicate key.
        db_.run(
            "INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?) "
            "ON CONFLICT (token_hash) DO UPDATE SET user_id = excluded.user_id",
            {tokenHash(token), user.id, nowIso()});
    });
}

std::string Accounts::issueSession(const User& user) {
    std::string token = newToken();
    addSession(user, token);
    return token;
}

std::optional<User> Accounts::userForToken(std::string_view token) {
    // Empty or overlong tokens are refused before any hashing or query; bearerToken in the API
    // yields an empty token for a missing or malformed header.
    if (token.empty() || token.size() > 512) {
        return std::nullopt;
    }
    return db_.transaction([&] {
        return readUser(db_,
                        "SELECT users.id, users.email, users.plan FROM sessions "
                        "JOIN users ON users.id = sessions.user_id WHERE sessions.token_hash = ?",
                        tokenHash(token));
    });
}

}  // namespace devserver
