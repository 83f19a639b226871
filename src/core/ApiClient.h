#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "core/ApiClientError.h"
#include "core/WireRecords.h"

class ApiSession;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// Follows one request while its body is sent: how far it got, and a way to stop it. A stopped
// request ends with a TransportError; `wasCancelled` tells that apart from a time-out.
class Transfer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void cancel() {
        m_cancelled = true;
        Q_EMIT cancelRequested();
    }
    bool wasCancelled() const { return m_cancelled; }
    qint64 sent() const { return m_sent; }
    qint64 total() const { return m_total; }
    // 0 to 100.
    int percent() const { return m_total > 0 ? static_cast<int>(m_sent * 100 / m_total) : 0; }

    void report(qint64 sent, qint64 total) {
        m_sent = sent;
        m_total = total;
        Q_EMIT progressed();
    }

Q_SIGNALS:
    void progressed();
    void cancelRequested();

private:
    bool m_cancelled = false;
    qint64 m_sent = 0;
    qint64 m_total = 0;
};

// The one door to the service's HTTP JSON API. Paths start with "/" and carry their
// percent-encoded query. Failures are thrown: TransportError (no HTTP answer), ApiClientError
// (refused before sending, or a status the operation does not accept) and DecodingError.
class ApiClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isServiceReachable READ isServiceReachable NOTIFY serviceReachableChanged)

public:
    using FormFields = QList<QPair<QString, QString>>;

    // An HTTP answer of any status.
    struct Reply {
        int status = 0;
        QByteArray body;
    };

    static ApiClient& shared();

    // Where requests go and with which token; it must outlive the client.
    void setSession(const ApiSession* session) { m_session = session; }

    template <typename T>
    QCoro::Task<ApiResponse<T>> get(QString path) {
        const QByteArray body =
            co_await exchangeJson(QByteArrayLiteral("GET"), path, {}, Accepts::only200);
        co_return decodeJson<ApiResponse<T>>(body);
    }

    template <typename T>
    QCoro::Task<ApiResponse<T>> post(QString path, QJsonObject body) {
        const QByteArray answer = co_await exchangeJson(QByteArrayLiteral("POST"), path,
                                                        serialize(body), Accepts::created);
        co_return decodeJson<ApiResponse<T>>(answer);
    }

    template <typename T>
    QCoro::Task<ApiResponse<T>> put(QString path, QJsonObject body) {
        const QByteArray answer = co_await exchangeJson(QByteArrayLiteral("PUT"), path,
                                                        serialize(body), Accepts::created);
        co_return decodeJson<ApiResponse<T>>(answer);
    }

    // DELETE; the answer's body is ignored.
    QCoro::Task<void> deleteResource(QString path);

    // Multipart POST of a local file: the file part first, then each extra field in the given
    // order. The file is read from disk as it is sent, so a file of any size is never whole in
    // memory. A file that cannot be read, or changes size while it is sent, throws
    // LocalFileError; one larger than the limit the service announced throws ApiClientError
    // 413 without being sent. `transfer`, when given, follows the sending and can stop it.
    template <typename T>
    QCoro::Task<ApiResponse<T>> uploadFile(QString path, QString localPath, QString filename,
                                           QString mimeType, FormFields extraFields = {},
                                           Transfer* transfer = nullptr) {
        const QByteArray answer = co_await uploadMultipartFile(
            std::move(path), std::move(localPath), filename, mimeType, extraFields, transfer);
        co_return decodeJson<ApiResponse<T>>(answer);
    }

    // GET of a file into `destination`: the body is written as it arrives, off the UI thread,
    // and replaces the destination only once the whole of it arrived with status 200, so a
    // failed or cut download leaves what was there. Throws TransportError, ApiClientError (any
    // other status, or nothing sent) and LocalFileError (the destination cannot be written).
    // `transfer`, when given, follows the receiving and can stop it.
    QCoro::Task<void> download(QString path, QString destination, Transfer* transfer = nullptr);

    // The largest request body the service takes, once one of its 413 answers said.
    std::optional<qint64> uploadLimit() const { return m_uploadLimit; }

    // For the few requests that set their own headers (session check, raw downloads): the
    // same base URL and token rules, exactly the given headers plus "Authorization" while a
    // token is stored. Throws TransportError or ApiClientError (refused before sending).
    QCoro::Task<Reply> send(QByteArray method, QString path, QByteArray body = {},
                            QList<QPair<QByteArray, QByteArray>> headers = {},
                            Transfer* transfer = nullptr);

    // What comes before and after the file's bytes in a multipart body.
    static QPair<QByteArray, QByteArray> multipartFrame(const QByteArray& boundary,
                                                        const QString& filename,
                                                        const QString& mimeType,
                                                        const FormFields& extraFields);
    // The absolute URL of a path under the current base URL; invalid when it cannot be built.
    static QUrl urlFor(const QString& path);

    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{60000};
    // Tests shorten it; the program always uses the default.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // The largest answer read into memory (downloads go to files and have no such bound); a
    // larger one is cut off and throws DecodingError. Tests lower it.
    static constexpr qint64 kDefaultLargestAnswer = 64LL * 1024 * 1024;
    void setLargestAnswer(qint64 bytes) { m_largestAnswer = bytes; }

    QNetworkAccessManager& network() { return *m_network; }

    // Whether the last request reached the service: false after no answer at all or a 5xx
    // (the service or its gateway is down), true again at the next other answer. True until a
    // request has said otherwise.
    bool isServiceReachable() const { return m_serviceReachable; }

Q_SIGNALS:
    void serviceReachableChanged();

private:
    // Statuses an operation accepts: GET and DELETE 200 only; POST, PUT and uploads 200 or 201.
    enum class Accepts { only200, created };

    ApiClient();

    static QByteArray serialize(const QJsonObject& body);

    QCoro::Task<QByteArray> exchangeJson(QByteArray method, QString path, QByteArray body,
                                         Accepts accepted);
    QCoro::Task<QByteArray> uploadMultipartFile(QString path, QString localPath, QString filename,
                                                QString mimeType, FormFields extraFields,
                                                Transfer* transfer);
    // The request as it is sent; `body` (when given) becomes the reply's child.
    QNetworkReply* start(const QByteArray& method, const QString& path, const QByteArray& bytes,
                         QIODevice* body, const QList<QPair<QByteArray, QByteArray>>& headers);
    // The answer's status; throws TransportError when there was none.
    int statusOf(QNetworkReply& reply);
    QCoro::Task<Reply> exchange(QByteArray method, QString path, QByteArray bytes, QIODevice* body,
                                QList<QPair<QByteArray, QByteArray>> headers, Transfer* transfer);
    // Throws TransportError when fewer (or more) bytes came than the answer announced.
    static void requireWholeBody(QNetworkReply& reply, qint64 received);
    // Throws ApiClientError unless the status is one `accepted`; a 413 teaches the limit.
    void requireStatus(const Reply& reply, Accepts accepted);

    QNetworkAccessManager* m_network;
    const ApiSession* m_session = nullptr;
    std::chrono::milliseconds m_transferTimeout = kDefaultTransferTimeout;
    qint64 m_largestAnswer = kDefaultLargestAnswer;
    bool m_serviceReachable = true;
    std::optional<qint64> m_uploadLimit;

    void setServiceReachable(bool reachable);
};
