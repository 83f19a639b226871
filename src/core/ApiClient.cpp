#include "core/ApiClient.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <QFile>
#include <QHostAddress>
#include <QIODevice>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include "core/ApiSession.h"
#include "core/DeleteLater.h"

namespace {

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

// A request body read straight from its pieces; Qt streams it without joining them.
class PiecesDevice : public QIODevice {
public:
    explicit PiecesDevice(QList<QByteArray> pieces) : m_pieces(std::move(pieces)) {
        for (const QByteArray& piece : m_pieces) {
            m_size += piece.size();
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Read once, front to back. Qt resends a body it can rewind when a connection closes
    // before any answer, but the service may have stored the first one: whether to send again
    // is for the caller to decide. (Random access all the same: Qt streams such a body at the
    // pace of the connection, which is what its upload progress then tells.)
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override {
        return position == m_offset && QIODevice::seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 copied = 0;
        qint64 start = 0;
        for (const QByteArray& piece : m_pieces) {
            const qint64 end = start + piece.size();
            if (m_offset < end && copied < maxSize) {
                const qint64 count = std::min(end - m_offset, maxSize - copied);
                std::memcpy(data + copied, piece.constData() + (m_offset - start),
                            static_cast<size_t>(count));
                copied += count;
                m_offset += count;
            }
            start = end;
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
    qint64 m_offset = 0;
};

// A multipart body around a file read from disk as it is sent. Like PiecesDevice it refuses to
// rewind. A file that ends early or grows stops the body: `problem` says why, and the request
// (its parent) is aborted at once instead of waiting for bytes that never come.
class FileBodyDevice : public QIODevice {
public:
    FileBodyDevice(QByteArray head, std::shared_ptr<QFile> file, qint64 fileSize, QByteArray tail)
        : m_head(std::move(head)),
          m_file(std::move(file)),
          m_fileSize(fileSize),
          m_tail(std::move(tail)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_head.size() + m_fileSize + m_tail.size(); }
    bool seek(qint64 position) override {
        return position == m_offset && QIODevice::seek(position);
    }

    QString problem;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 fileEnd = m_head.size() + m_fileSize;
        qint64 copied = 0;
        while (copied < maxSize && m_offset < size() && problem.isEmpty()) {
            qint64 count = 0;
            if (m_offset < m_head.size()) {
                count = std::min(m_head.size() - m_offset, maxSize - copied);
                std::memcpy(data + copied, m_head.constData() + m_offset,
                            static_cast<size_t>(count));
            } else if (m_offset < fileEnd) {
                count = m_file->read(data + copied, std::min(fileEnd - m_offset, maxSize - copied));
                if (count <= 0) {
                    return fail(QStringLiteral("the file got shorter while it was being sent"));
                }
                if (m_offset + count == fileEnd && m_file->size() != m_fileSize) {
                    return fail(QStringLiteral("the file changed while it was being sent"));
                }
            } else {
                count = std::min(size() - m_offset, maxSize - copied);
                std::memcpy(data + copied, m_tail.constData() + (m_offset - fileEnd),
                            static_cast<size_t>(count));
            }
            copied += count;
            m_offset += count;
        }
        return problem.isEmpty() ? copied : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 fail(const QString& why) {
        problem = why;
        if (auto* reply = qobject_cast<QNetworkReply*>(parent())) {
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
        return -1;
    }

    QByteArray m_head;
    std::shared_ptr<QFile> m_file;
    qint64 m_fileSize;
    QByteArray m_tail;
    qint64 m_offset = 0;
};

// A file opened for sending, and its size then.
struct OpenedFile {
    std::shared_ptr<QFile> file;
    qint64 size = 0;
    QString error;
};

// Errors Qt raises for an HTTP answer with an error status, as opposed to a failed transfer
// (Qt files a 400 under its protocol errors).
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

}  // namespace

ApiClient& ApiClient::shared() {
    static ApiClient* instance = new ApiClient;
    return *instance;
}

ApiClient::ApiClient() : m_network(new QNetworkAccessManager(this)) {}

QUrl ApiClient::urlFor(const QString& path) {
    const ApiSession* session = shared().m_session;
    if (session == nullptr) {
        return QUrl();
    }
    const QUrl url(session->baseURL() + path, QUrl::StrictMode);
    const bool usable =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    return usable ? url : QUrl();
}

ApiClient::BodyPieces ApiClient::serialize(const QJsonObject& body) {
    return BodyPieces{QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QCoro::Task<ApiClient::Reply> ApiClient::send(QByteArray method, QString path, BodyPieces body,
                                              QList<QPair<QByteArray, QByteArray>> headers,
                                              Transfer* transfer) {
    if (body.size() <= 1) {
        co_return co_await exchange(std::move(method), std::move(path), body.value(0), nullptr,
                                    std::move(headers), transfer);
    }
    co_return co_await exchange(std::move(method), std::move(path), {},
                                new PiecesDevice(std::move(body)), std::move(headers), transfer);
}

QCoro::Task<ApiClient::Reply> ApiClient::exchange(QByteArray method, QString path, QByteArray bytes,
                                                  QIODevice* body,
                                                  QList<QPair<QByteArray, QByteArray>> headers,
                                                  Transfer* transfer) {
    std::unique_ptr<QIODevice> owned(body);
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
    if (const std::optional<QString> token = m_session->token()) {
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
    } else if (!owned) {
        started = m_network->sendCustomRequest(request, method, bytes);
    } else {
        request.setHeader(QNetworkRequest::ContentLengthHeader, owned->size());
        started = m_network->sendCustomRequest(request, method, owned.get());
        owned.release()->setParent(started);
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(started);
    if (transfer) {
        connect(started, &QNetworkReply::uploadProgress, transfer, &Transfer::report);
        connect(transfer, &Transfer::cancelRequested, started, &QNetworkReply::abort);
    }
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() ||
        (reply->error() != QNetworkReply::NoError && !isHttpStatusError(reply->error()))) {
        setServiceReachable(false);
        throw TransportError(reply->error(), reply->errorString());
    }
    setServiceReachable(status.toInt() < 500);
    co_return Reply{status.toInt(), reply->readAll()};
}

void ApiClient::setServiceReachable(bool reachable) {
    if (reachable != m_serviceReachable) {
        m_serviceReachable = reachable;
        Q_EMIT serviceReachableChanged();
    }
}

void ApiClient::requireStatus(const Reply& reply, Accepts accepted) {
    const bool ok = reply.status == 200 || (accepted == Accepts::created && reply.status == 201);
    if (!ok) {
        throw ApiClientError(reply.status, "the answer's status is not accepted");
    }
}

QCoro::Task<QByteArray> ApiClient::exchangeJson(QByteArray method, QString path, BodyPieces body,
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
                                                   FormFields extraFields, Transfer* transfer) {
    const QByteArray boundary = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    BodyPieces body = multipartBody(boundary, fileData, filename, mimeType, extraFields);
    fileData.clear();  // the body's file piece is the only reference we keep
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append(
        {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    const Reply reply = co_await send(QByteArrayLiteral("POST"), std::move(path), std::move(body),
                                      headers, transfer);
    requireStatus(reply, Accepts::created);
    co_return reply.body;
}

namespace {

// A file name inside the quoted Content-Disposition value: a quote or a line break would end the
// value or start a header line of its own, so they are percent-encoded as browsers do.
QByteArray quotedFileName(const QString& filename) {
    QByteArray name = filename.toUtf8();
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return name;
}

}  // namespace

QPair<QByteArray, QByteArray> ApiClient::multipartFrame(const QByteArray& boundary,
                                                        const QString& filename,
                                                        const QString& mimeType,
                                                        const FormFields& extraFields) {
    static const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray head = "--" + boundary + crlf;
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            quotedFileName(filename) + "\"" + crlf;
    head += "Content-Type: " + mimeType.toUtf8() + crlf + crlf;
    QByteArray tail = crlf;
    for (const auto& [key, value] : extraFields) {
        tail += "--" + boundary + crlf;
        tail += "Content-Disposition: form-data; name=\"" + key.toUtf8() + "\"" + crlf + crlf;
        tail += value.toUtf8() + crlf;
    }
    tail += "--" + boundary + "--" + crlf;
    return {head, tail};
}

ApiClient::BodyPieces ApiClient::multipartBody(const QByteArray& boundary,
                                               const QByteArray& fileData, const QString& filename,
                                               const QString& mimeType,
                                               const FormFields& extraFields) {
    const auto [head, tail] = multipartFrame(boundary, filename, mimeType, extraFields);
    return {head, fileData, tail};
}

QCoro::Task<QByteArray> ApiClient::uploadMultipartFile(QString path, QString localPath,
                                                       QString filename, QString mimeType,
                                                       FormFields extraFields, Transfer* transfer) {
    // Opening may wait on a slow disk or a network folder: not on the UI thread.
    QThread* home = thread();
    // Named, not awaited as a temporary, nor taken apart by a structured binding: GCC 12's
    // coroutines mishandle both.
    QFuture<OpenedFile> opening = QtConcurrent::run([localPath, home] {
        OpenedFile result;
        result.file = std::make_shared<QFile>(localPath);
        if (!result.file->open(QIODevice::ReadOnly)) {
            result.error = result.file->errorString();
        }
        result.size = result.file->size();
        result.file->moveToThread(home);
        return result;
    });
    OpenedFile opened = co_await opening;
    if (!opened.error.isEmpty()) {
        throw LocalFileError(opened.error.toStdString());
    }
    const QByteArray boundary = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    const QPair<QByteArray, QByteArray> frame =
        multipartFrame(boundary, filename, mimeType, extraFields);
    auto* body = new FileBodyDevice(frame.first, std::move(opened.file), opened.size, frame.second);
    QPointer<FileBodyDevice> watched(body);
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append(
        {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary});
    Reply reply;
    try {
        reply = co_await exchange(QByteArrayLiteral("POST"), std::move(path), {}, body, headers,
                                  transfer);
    } catch (const TransportError&) {
        // Stopped by the file, not by the connection.
        if (watched && !watched->problem.isEmpty()) {
            throw LocalFileError(watched->problem.toStdString());
        }
        throw;
    }
    requireStatus(reply, Accepts::created);
    co_return reply.body;
}
