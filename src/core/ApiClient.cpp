#include "core/ApiClient.h"

#include <memory>

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>

#include <QCoroNetworkReply>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"

namespace {

// QCoro resumes inside the reply's finished signal: deleting the reply there crashes.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The session token never travels unencrypted beyond this machine.
bool mayCarryToken(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || isLoopbackHost(url.host());
}

// Errors Qt raises for an HTTP answer with an error status, as opposed to a failed transfer.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

}  // namespace

ApiClient& ApiClient::shared() {
    static ApiClient* instance = new ApiClient;
    return *instance;
}

ApiClient::ApiClient() : m_network(new QNetworkAccessManager(this)) {}

QUrl ApiClient::urlFor(const QString& path) {
    const QUrl url(AuthService::baseURL() + path, QUrl::StrictMode);
    const bool usable =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    return usable ? url : QUrl();
}

QByteArray ApiClient::serialize(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<ApiClient::Reply> ApiClient::send(QByteArray method, QString path, QByteArray body,
                                              QList<QPair<QByteArray, QByteArray>> headers) {
    const QUrl url = urlFor(path);
    if (url.isEmpty()) {
        throw ApiClientError(0, "the base URL and path do not form a valid URL");
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // Read afresh for every request, so a sign-in or sign-out applies at once.
    if (const std::optional<QString> token = KeychainHelper::shared().get(AuthService::kTokenKey)) {
        if (!mayCarryToken(url)) {
            throw ApiClientError(0, "refusing to send the session token over plain HTTP");
        }
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }

    QNetworkReply* started = nullptr;
    if (method == "GET") {
        started = m_network->get(request);
    } else if (method == "DELETE") {
        started = m_network->deleteResource(request);
    } else {
        started = m_network->sendCustomRequest(request, method, body);
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(started);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() ||
        (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error()))) {
        throw TransportError(reply->error(), reply->errorString());
    }
    co_return Reply{status.toInt(), reply->readAll()};
}

void ApiClient::requireStatus(const Reply& reply, Accepts accepted) {
    const bool ok = reply.status == 200 || (accepted == Accepts::created && reply.status == 201);
    if (!ok) {
        throw ApiClientError(reply.status, "the answer's status is not accepted");
    }
}

QCoro::Task<QByteArray> ApiClient::exchangeJson(QByteArray method, QString path, QByteArray body,
                                                Accepts accepted) {
    // Kept out of the co_await expression: GCC 12 miscompiles braced lists there.
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    const Reply reply = co_await send(method, std::move(path), std::move(body), headers);
    requireStatus(reply, accepted);
    co_return reply.body;
}

QCoro::Task<void> ApiClient::deleteResource(QString path) {
    co_await exchangeJson(QByteArrayLiteral("DELETE"), std::move(path), {}, Accepts::only200);
}

QCoro::Task<QByteArray> ApiClient::uploadMultipart(QString path, QByteArray fileData,
                                                   QString filename, QString mimeType,
                                                   FormFields extraFields) {
    const QByteArray boundary = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    QByteArray body = multipartBody(boundary, fileData, filename, mimeType, extraFields);
    fileData.clear();  // the body holds the only copy from here on
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append(
        {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    const Reply reply =
        co_await send(QByteArrayLiteral("POST"), std::move(path), std::move(body), headers);
    requireStatus(reply, Accepts::created);
    co_return reply.body;
}

QByteArray ApiClient::multipartBody(const QByteArray& boundary, const QByteArray& fileData,
                                    const QString& filename, const QString& mimeType,
                                    const FormFields& extraFields) {
    static const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray body;
    body.reserve(fileData.size() + 512);
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + filename.toUtf8() +
            "\"" + crlf;
    body += "Content-Type: " + mimeType.toUtf8() + crlf + crlf;
    body += fileData;
    body += crlf;
    for (const auto& [key, value] : extraFields) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + key.toUtf8() + "\"" + crlf + crlf;
        body += value.toUtf8() + crlf;
    }
    body += "--" + boundary + "--" + crlf;
    return body;
}
