#pragma once

#include <optional>

#include <QNetworkReply>
#include <QString>

#include "core/ApiFailure.h"

// A request that reached no HTTP answer: no network, host not found, time-out, TLS failure.
class TransportError : public ApiFailure {
public:
    TransportError(QNetworkReply::NetworkError code, const QString& description)
        : ApiFailure(description.toStdString()), m_code(code) {}

    QNetworkReply::NetworkError code() const { return m_code; }
    bool isTimeout() const { return m_code == QNetworkReply::OperationCanceledError; }

private:
    QNetworkReply::NetworkError m_code;
};

// The request was refused before sending (bad URL, token over plain HTTP to a remote host) or
// its answer was not one the operation accepts. Carries no text meant for users but that of a
// refusal for size: services replace every failure by their own status message.
class ApiClientError : public ApiFailure {
public:
    enum class Kind { requestFailed };

    // status: the HTTP status of a refused answer; 0 when nothing was sent.
    explicit ApiClientError(int status = 0, const char* reason = "request failed",
                            std::optional<qint64> limitBytes = std::nullopt)
        : ApiFailure(reason), m_status(status), m_limitBytes(limitBytes) {}

    Kind kind() const { return Kind::requestFailed; }
    int status() const { return m_status; }
    bool wasSent() const { return m_status != 0; }
    // With a 413: the largest request the service takes, when it said.
    std::optional<qint64> limitBytes() const { return m_limitBytes; }

    // What a 413 tells the user: "File too large (limit 512 MB)", or without the limit.
    QString tooLargeText() const {
        if (!m_limitBytes) {
            return QStringLiteral("File too large");
        }
        const bool megabytes = *m_limitBytes >= 1024 * 1024;
        const double amount = double(*m_limitBytes) / (megabytes ? 1024 * 1024 : 1024);
        QString number = QString::number(amount, 'f', amount < 10 ? 1 : 0);
        if (number.endsWith(QLatin1String(".0"))) {
            number.chop(2);
        }
        return QStringLiteral("File too large (limit %1 %2)")
            .arg(number, megabytes ? QStringLiteral("MB") : QStringLiteral("KB"));
    }

private:
    int m_status;
    std::optional<qint64> m_limitBytes;
};

// A local file to be sent could not be read whole: missing, unreadable, or changed while it
// was being sent. what() says which, for the user.
class LocalFileError : public ApiFailure {
public:
    using ApiFailure::ApiFailure;
};
