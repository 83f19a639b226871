/*
 * Produces random identifiers and secrets from OpenSSL's RAND_bytes, SHA-256 token hashes and
 * PBKDF2 password hashes, all as lowercase hex. Ids, tokens and blob names are random bytes passed
 * through hex, so they are twice the byte count: 24, 64 and 32 characters. hashPassword joins
 * scheme, iteration count, salt and hash with '$'. verifyPassword parses that same layout and
 * recomputes the hash.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace devserver {

namespace {

constexpr int kPasswordIterations = 100000;
constexpr std::string_view kPasswordScheme = "pbkdf2-sha256";

std::vector<unsigned char> randomBytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // Any return other than 1 throws, so callers never receive unfilled bytes.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return bytes;
}

std::string hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high nibble comes first: byte 0xAB becomes "ab".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0f];
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    const auto data = randomBytes(bytes);
    return hex(data.data(), data.size());
}

std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    std::array<unsigned char, 32> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return hex(out.data(), out.size());
}

}  // namespace

std::string newId() {
    return randomHex(12);
}

std::string newToken() {
    return randomHex(32);
}

std::string newSlug() {
    static constexpr std::string_view alphabet =
        "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string slug;
    // Rejection sampling keeps every character equally likely.
    while (slug.size() < 10) {
        for (unsigned char byte : randomBytes(16)) {
            // The alphabet has 57 characters and 256 % 57 is 28, so only bytes below 228 are kept.
            // That gives each character exactly four byte values. Sixteen bytes are drawn per
            // round until there are ten characters.
            if (byte < 256 - 256 % alphabet.size() && slug.size() < 10) {
                slug += alphabet[byte % alphabet.size()];
            }
        }
    }
    return slug;
}

std::string newBlobName() {
    return randomHex(16);
}

std::string tokenHash(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(token.data(), token.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("hashing failed");
    }
    return hex(digest.data(), size);
}

std::string hashPassword(std::string_view password) {
    // The salt is 32 hex characters, and PBKDF2 receives that text itself, not its decoded bytes.
    // verifyPassword passes the stored text the same way.
    const std::string salt = randomHex(16);
    return std::string(kPasswordScheme) + "$" + std::to_string(kPasswordIterations) + "$" + salt +
           "$" + pbkdf2(password, salt, kPasswordIterations);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t pos; (pos = stored.find('$', start)) != std::string_view::npos;
         start = pos + 1) {
        parts.push_back(stored.substr(start, pos - start));
    }
    parts.push_back(stored.substr(start));
    // Splitting on every '$' must give exactly four parts starting with the known scheme. Anything
    // else fails without hashing.
    if (parts.size() != 4 || parts[0] != kPasswordScheme) {
        return false;
    }
    int iterations = 0;
    try {
        // The iteration count comes from the stored string, so hashes written with another count
        // still verify. A non-number makes stoi throw, and the check fails.
        iterations = std::stoi(std::string(parts[1]));
    } catch (const std::exception&) {
        return false;
    }
    const std::string computed = pbkdf2(password, parts[2], iterations);
    // CRYPTO_memcmp takes the same time wherever the strings differ.
    return computed.size() == parts[3].size() &&
           CRYPTO_memcmp(computed.data(), parts[3].data(), computed.size()) == 0;
}

}  // namespace devserver
