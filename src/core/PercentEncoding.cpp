/*
 * Both encoders convert to UTF-8 and percent-encode every byte outside the unreserved set and the
 * listed characters.
 */
#include "core/PercentEncoding.h"

#include <QByteArray>

QString encodeQueryValue(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!$'()*,;:@/?"));
}

QString encodePathSegment(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!$&'()*+,=:@"));
}
