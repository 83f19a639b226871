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
#include <QSaveFile>
#include <QThread>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroIODevice>
#include <QCoroNetworkReply>

#include "core/ApiSession.h"
#include "core/DeleteLater.h"

namespace {

// How much of a download is written at once; twice that may wait while a piece is written.
constexpr qint64 kDownloadPiece = 1 << 20;

// The envelope of a refused request, of which only the error is read.
struct Refusal {
    std::optional<ApiError> error;

    static Refusal fromJson(const JsonFields& json) { return {json.optional<ApiError>("error")}; }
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

// A multipart body around a file read from disk as it is sent. Read once, front to back: Qt
// resends a body it can rewind when a connection closes before any answer, but the service may
// have stored the first one, and whether to send again is for the caller to decide. (Random
// access all the same: Qt streams such a body at the pace of the connection, which is what its
// upload progress then tells.) A file that ends early or grows stops the body: `problem` says why,
// and the request (its parent) is aborted at once instead of waiting for bytes that never come.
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

QByteArray ApiClient::serialize(const QJsonObject& body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<ApiClient::Reply> ApiClient::send(QByteArray method, QString path, QByteArray body,
                                              QList<QPair<QByteArray, QByteArray>> headers,
                                              Transfer* transfer) {
    co_return co_await exchange(std::move(method), std::move(path), std::move(body), nullptr,
                                std::move(headers), transfer);
}

QNetworkReply* ApiClient::start(const QByteArray& method, const QString& path,
                                const QByteArray& bytes, QIODevice* body,
                                const QList<QPair<QByteArray, QByteArray>>& headers) {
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

    if (method == "GET") {
        return m_network->get(request);
    }
    if (method == "DELETE") {
        return m_network->deleteResource(request);
    }
    if (!owned) {
        return m_network->sendCustomRequest(request, method, bytes);
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, owned->size());
    QNetworkReply* started = m_network->sendCustomRequest(request, method, owned.get());
    owned.release()->setParent(started);
    return started;
}

int ApiClient::statusOf(QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() ||
        (reply.error() != QNetworkReply::NoError && !isHttpStatusError(reply.error()))) {
        setServiceReachable(false);
        throw TransportError(reply.error(), reply.errorString());
    }
    setServiceReachable(status.toInt() < 500);
    return status.toInt();
}

QCoro::Task<ApiClient::Reply> ApiClient::exchange(QByteArray method, QString path, QByteArray bytes,
                                                  QIODevice* body,
                                                  QList<QPair<QByteArray, QByteArray>> headers,
                                                  Transfer* transfer) {
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(method, path, bytes, body, headers));
    if (transfer) {
        connect(reply.get(), &QNetworkReply::uploadProgress, transfer, &Transfer::report);
        connect(transfer, &Transfer::cancelRequested, reply.get(), &QNetworkReply::abort);
    }
    // An answer without end would otherwise take all memory.
    auto tooLarge = std::make_shared<bool>(false);
    connect(
        reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [reply = reply.get(), tooLarge, largest = m_largestAnswer](qint64 received, qint64 total) {
            if (!*tooLarge && (received > largest || total > largest)) {
                *tooLarge = true;
                reply->abort();
            }
        });
    co_await reply.get();
    if (*tooLarge) {
        throw DecodingError(
            QStringLiteral("the answer is larger than %1 MB").arg(m_largestAnswer / (1024 * 1024)));
    }
    const int status = statusOf(*reply);
    Reply answer{status, reply->readAll()};
    requireWholeBody(*reply, answer.body.size());
    co_return answer;
}

void ApiClient::requireWholeBody(QNetworkReply& reply, qint64 received) {
    // Qt at times ends an answer whose connection closed early as if it were complete. (A
    // compressed answer announces the length of what came over the wire, not of what Qt made of
    // it.)
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding");
    const bool asSent = encoding.isEmpty() || encoding == "identity";
    // These never carry a body, whatever length they name.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool bodiless = status == 204 || status == 304 || status < 200;
    if (asSent && !bodiless && announced.isValid() && announced.toLongLong() != received) {
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             QStringLiteral("The connection closed before the whole answer came"));
    }
}

QCoro::Task<void> ApiClient::download(QString path, QString destination, Transfer* transfer) {
    // The temporary file beside the destination is made off the UI thread, and before asking:
    // a place that cannot be written costs no download.
    auto file = std::make_shared<QSaveFile>(destination);
    QFuture<QString> opening = QtConcurrent::run(
        [file] { return file->open(QIODevice::WriteOnly) ? QString() : file->errorString(); });
    const QString openError = co_await opening;
    if (!openError.isEmpty()) {
        throw LocalFileError(openError.toStdString());
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start("GET", path, {}, nullptr, {}));
    // Qt stops taking from the connection while this much waits to be written.
    reply->setReadBufferSize(2 * kDownloadPiece);
    if (transfer) {
        connect(reply.get(), &QNetworkReply::downloadProgress, transfer, &Transfer::report);
        connect(transfer, &Transfer::cancelRequested, reply.get(), &QNetworkReply::abort);
    }
    QString writeError;
    qint64 received = 0;
    while (writeError.isEmpty()) {
        if (reply->bytesAvailable() == 0) {
            if (reply->isFinished()) {
                break;
            }
            // No limit of its own: the request's transfer time-out ends a stalled answer.
            QCoro::Task<bool> arriving = qCoro(reply.get()).waitForReadyRead(-1);
            co_await std::move(arriving);
            continue;
        }
        // Only a 200 carries the file; an error's body is not worth writing.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            reply->setReadBufferSize(0);
            co_await reply.get();
            break;
        }
        const QByteArray piece = reply->read(kDownloadPiece);
        received += piece.size();
        QFuture<QString> writing = QtConcurrent::run([file, piece] {
            return file->write(piece) == piece.size() ? QString() : file->errorString();
        });
        writeError = co_await writing;
    }
    if (!writeError.isEmpty()) {
        reply->abort();
        throw LocalFileError(writeError.toStdString());
    }
    Reply answer{statusOf(*reply), {}};
    if (answer.status != 200) {
        answer.body = reply->readAll();
        requireStatus(answer, Accepts::only200);
    }
    requireWholeBody(*reply, received);
    QFuture<QString> committing =
        QtConcurrent::run([file] { return file->commit() ? QString() : file->errorString(); });
    const QString commitError = co_await committing;
    if (!commitError.isEmpty()) {
        throw LocalFileError(commitError.toStdString());
    }
}

void ApiClient::setServiceReachable(bool reachable) {
    if (reachable != m_serviceReachable) {
        m_serviceReachable = reachable;
        Q_EMIT serviceReachableChanged();
    }
}

void ApiClient::requireStatus(const Reply& reply, Accepts accepted) {
    const bool ok = reply.status == 200 || (accepted == Accepts::created && reply.status == 201);
    if (ok) {
        return;
    }
    if (reply.status == 413) {
        try {
            const auto answer = decodeJson<Refusal>(reply.body);
            if (answer.error && answer.error->limitBytes) {
                m_uploadLimit = answer.error->limitBytes;
            }
        } catch (const DecodingError&) {
            // A refusal without a readable limit is a refusal all the same.
        }
        throw ApiClientError(413, "the request is larger than the service takes", m_uploadLimit);
    }
    throw ApiClientError(reply.status, "the answer's status is not accepted");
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
    if (m_uploadLimit && frame.first.size() + opened.size + frame.second.size() > *m_uploadLimit) {
        throw ApiClientError(413, "the file is larger than the service takes", m_uploadLimit);
    }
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
