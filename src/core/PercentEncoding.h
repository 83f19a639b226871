#pragma once

#include <QString>

// The one percent-encoder of request paths and queries. Every byte outside the allowed set
// becomes "%" and two upper-case hex digits of its UTF-8 encoding.

// A value inside a query string ("search=..."): letters, digits, "-._~!$'()*,;:@/?" stay.
// "&", "=" and "+" are encoded as well, so a search text can never add or split parameters.
QString encodeQueryValue(const QString& text);

// One segment of a path (an id, a template key): letters, digits, "-._~!$&'()*+,=:@" stay.
// "/" is encoded as well, so an id can never reach another endpoint.
QString encodePathSegment(const QString& text);
