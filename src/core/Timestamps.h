#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

// Timestamps as the service writes them: ISO 8601 internet date-time in UTC without fractional
// seconds, e.g. "2025-03-07T14:05:09Z".
QString timestampNow();

// The moment a service timestamp names; nullopt when the text is not such a timestamp.
std::optional<QDateTime> parseTimestamp(const QString& text);
