#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// Timestamps go out as UTC internet date-times without fractional seconds
// ("2025-03-07T14:05:09Z"), the one form the client parses.
std::string isoTime(std::time_t when);
std::string nowIso();

// Accepts an RFC 3339 date-time (optional fraction, "Z" or a numeric offset).
std::optional<std::time_t> parseIsoTime(std::string_view text);

}  // namespace devserver
