#pragma once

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
// its answer was not one the operation accepts. Carries no text meant for users: services
// replace every failure by their own status message.
class ApiClientError : public ApiFailure {
public:
    enum class Kind { requestFailed };

    // status: the HTTP status of a refused answer; 0 when nothing was sent.
    explicit ApiClientError(int status = 0, const char* reason = "request failed")
        : ApiFailure(reason), m_status(status) {}

    Kind kind() const { return Kind::requestFailed; }
    int status() const { return m_status; }
    bool wasSent() const { return m_status != 0; }

private:
    int m_status;
};

// A local file to be sent could not be read whole: missing, unreadable, or changed while it
// was being sent. what() says which, for the user.
class LocalFileError : public ApiFailure {
public:
    using ApiFailure::ApiFailure;
};
