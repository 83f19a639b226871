/*
 * Formats the current UTC moment with Qt's ISO 8601 writer and parses service timestamps back,
 * rejecting invalid text.
 */
#include "core/Timestamps.h"

QString timestampNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

std::optional<QDateTime> parseTimestamp(const QString& text) {
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid()) {
        return std::nullopt;
    }
    return moment;
}
