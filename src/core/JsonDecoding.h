#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "core/ApiFailure.h"

// Strict decoding of the service's JSON: required and optional fields, exact JSON types,
// booleans only true/false, integers only whole numbers that fit 64 bits. Unknown keys are
// ignored and null counts as absent. Any violation throws DecodingError; nothing partial is
// ever returned.

class DecodingError : public ApiFailure {
public:
    explicit DecodingError(const QString& what) : ApiFailure(what.toStdString()) {}
};

template <typename T>
struct Json;

// One JSON object being decoded; `where` names it in error messages.
class JsonFields {
public:
    JsonFields(const QJsonValue& value, QString where);

    template <typename T>
    T required(const char* key) const {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            throw DecodingError(m_where + QLatin1Char('.') + QLatin1String(key) +
                                QStringLiteral(": required field missing"));
        }
        return Json<T>::decode(value, path(key));
    }

    template <typename T>
    std::optional<T> optional(const char* key) const {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        return Json<T>::decode(value, path(key));
    }

private:
    QString path(const char* key) const { return m_where + QLatin1Char('.') + QLatin1String(key); }

    QJsonObject m_object;
    QString m_where;
};

// Records decode themselves with `static T fromJson(const JsonFields&)`.
template <typename T>
struct Json {
    static T decode(const QJsonValue& value, const QString& where) {
        return T::fromJson(JsonFields(value, where));
    }
};

template <>
struct Json<QString> {
    static QString decode(const QJsonValue& value, const QString& where);
};

template <>
struct Json<bool> {
    static bool decode(const QJsonValue& value, const QString& where);
};

template <>
struct Json<qint64> {
    static qint64 decode(const QJsonValue& value, const QString& where);
};

// A list fails as a whole when one element fails.
template <typename T>
struct Json<QList<T>> {
    static QList<T> decode(const QJsonValue& value, const QString& where) {
        if (!value.isArray()) {
            throw DecodingError(where + QStringLiteral(": expected an array"));
        }
        const QJsonArray array = value.toArray();
        QList<T> items;
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            items.append(Json<T>::decode(array.at(i), where + QStringLiteral("[%1]").arg(i)));
        }
        return items;
    }
};

// Parses a whole answer body and decodes it as T.
QJsonValue parseJson(const QByteArray& body);

template <typename T>
T decodeJson(const QByteArray& body) {
    return Json<T>::decode(parseJson(body), QStringLiteral("answer"));
}
