/*
 * Implements the checks behind the strict decoder: the object wrapper, the three scalar decoders
 * and the top-level parser, each throwing DecodingError that carries the path it was given and a
 * short reason.
 */
#include "core/JsonDecoding.h"

#include <cmath>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

JsonFields::JsonFields(const QJsonValue& value, QString where) : m_where(std::move(where)) {
    // A non-object, including an array, fails here, so every required or optional lookup runs
    // against a real object.
    if (!value.isObject()) {
        throw DecodingError(m_where + QStringLiteral(": expected an object"));
    }
    m_object = value.toObject();
}

QString Json<QString>::decode(const QJsonValue& value, const QString& where) {
    if (!value.isString()) {
        throw DecodingError(where + QStringLiteral(": expected a string"));
    }
    return value.toString();
}

bool Json<bool>::decode(const QJsonValue& value, const QString& where) {
    if (!value.isBool()) {
        throw DecodingError(where + QStringLiteral(": expected true or false"));
    }
    return value.toBool();
}

qint64 Json<qint64>::decode(const QJsonValue& value, const QString& where) {
    if (!value.isDouble()) {
        throw DecodingError(where + QStringLiteral(": expected an integer"));
    }
    // The parser keeps numbers written without fraction or exponent as exact 64-bit integers;
    // anything else arrives as a double and must still be a whole value in range.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    // Example: 2.5 fails the whole-value test and 1e19 fails the range test; both throw.
    const double number = value.toDouble();
    // 2^63 is exact as a double. The lower bound admits -2^63, the smallest qint64, while the
    // upper bound rejects 2^63 itself, which would overflow the cast.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number < -kTwoTo63 ||
        number >= kTwoTo63) {
        throw DecodingError(where + QStringLiteral(": expected a whole 64-bit integer"));
    }
    return static_cast<qint64>(number);
}

QJsonValue parseJson(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(QStringLiteral("answer is not JSON: ") + error.errorString());
    }
    // Arrays come back as arrays; any other document goes through object(), which is empty when
    // the document holds no object.
    if (document.isArray()) {
        return document.array();
    }
    return document.object();
}
