#pragma once

#include <chrono>
#include <functional>
#include <map>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;                             // path with query, exactly as sent
    QList<QPair<QByteArray, QByteArray>> headers;  // in arrival order, names as sent
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    QString path() const;                             // target without the query
};

struct ScriptedResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};
    bool dropConnection = false;  // close the socket without any answer
    // Close the socket after this many bytes of the body, though the head announced it whole;
    // -1: the whole body.
    qint64 cutAfter = -1;
};

// A small HTTP/1.1 server on 127.0.0.1 with an OS-picked port, living on the test's thread.
// It records every request and answers with a scripted response.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:PORT"

    // The answer to every request without a route of its own.
    void respond(ScriptedResponse response);
    // The answer to one method and path (query ignored).
    void route(const QByteArray& method, const QString& path, ScriptedResponse response);
    // Computes answers itself; takes precedence over routes and the default.
    void setHandler(Handler handler);
    // Reads at most this many bytes of each connection every 20 ms, as a slow link would (new
    // connections only); 0: as fast as they come.
    void setReadLimit(qint64 bytesPerTick) { m_readLimit = bytesPerTick; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);

    QTcpServer* m_server;
    std::map<QTcpSocket*, QByteArray> m_pending;
    QList<RecordedRequest> m_requests;
    ScriptedResponse m_default;
    std::map<QPair<QByteArray, QString>, ScriptedResponse> m_routes;
    Handler m_handler;
    qint64 m_readLimit = 0;
};

}  // namespace testing_support
