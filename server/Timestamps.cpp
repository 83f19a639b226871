/*
 * Formats time_t values as UTC date-times with second precision, and parses RFC 3339 date-times
 * back into time_t. nowIso is isoTime applied to the current clock. parseIsoTime checks the fixed
 * layout field by field and bounds each field. It accepts an optional fraction and either Z or a
 * ±hh:mm offset, and returns nullopt for anything else.
 */
#include "Timestamps.h"

#include <cctype>
#include <ctime>

namespace devserver {

namespace {

// Reads count decimal digits starting at pos into out. It returns false if the text is too short
// or any of those characters is not a digit, which lets the caller chain checks without separate
// bounds tests.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > text.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string isoTime(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::string nowIso() {
    return isoTime(std::time(nullptr));
}

std::optional<std::time_t> parseIsoTime(std::string_view text) {
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // A second value of 60 is let through for a leap second; timegm then rolls it into the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        // Fraction digits are skipped and dropped, so "…:09.999Z" yields the same value as
        // "…:09Z". A dot with no digits after it is rejected.
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    }
    long offset = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int hours, minutes;
        if (!digits(text, pos + 1, 2, hours) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !digits(text, pos + 4, 2, minutes) || hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        // Example: "+05:30" gives 19800 and "-01:00" gives -3600; subtracting the offset below
        // turns the wall-clock time into UTC.
        offset = (hours * 3600L + minutes * 60L) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const std::time_t local = timegm(&utc);
    if (utc.tm_mday != day) {  // timegm normalised an impossible date such as 31 April
        return std::nullopt;
    }
    return local - offset;
}

}  // namespace devserver
