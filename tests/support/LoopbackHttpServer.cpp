/*
 * Implements the loopback test server. onNewConnection adopts each socket and gives it a byte
 * buffer in m_pending. onReadyRead cuts complete requests (a head plus a Content-Length body) out
 * of that buffer and records them, and answer picks a response from the handler, a route or the
 * default and writes it. A disconnect erases the socket's buffer and schedules its deletion, so
 * later reads for that socket are ignored. The RecordedRequest helpers match header names
 * case-insensitively and use the first match.
 */
#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The first match wins when a name repeats; an absent header and one sent empty both give an empty
// array, so hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QString RecordedRequest::path() const {
    // Splits at the first '?': "/templates?pageSize=50" gives "/templates", the form routes are
    // keyed by.
    const qsizetype query = target.indexOf('?');
    return QString::fromUtf8(query < 0 ? target : target.left(query));
}

LoopbackHttpServer::LoopbackHttpServer() : m_server(new QTcpServer(this)) {
    m_default.body = R"({"success":true})";
    // Port 0 lets the OS pick a free port; failing to listen aborts the whole test binary.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qFatal("LoopbackHttpServer: cannot listen: %s", qPrintable(m_server->errorString()));
    }
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

quint16 LoopbackHttpServer::port() const {
    return m_server->serverPort();
}

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::respond(ScriptedResponse response) {
    m_default = std::move(response);
}

void LoopbackHttpServer::route(const QByteArray& method, const QString& path,
                               ScriptedResponse response) {
    m_routes[{method, path}] = std::move(response);
}

void LoopbackHttpServer::setHandler(Handler handler) {
    m_handler = std::move(handler);
}

void LoopbackHttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Parented to the server so sockets still open are destroyed with it.
        socket->setParent(this);
        m_pending[socket] = {};
        // With a limit, the socket's read buffer is capped and a 20 ms timer owned by the socket
        // pulls at most that many bytes per tick instead of reacting to readyRead; a limit of 100
        // gives about 5000 bytes per second.
        if (m_readLimit > 0) {
            socket->setReadBufferSize(m_readLimit);
            auto* tick = new QTimer(socket);
            connect(tick, &QTimer::timeout, this, [this, socket] { onReadyRead(socket); });
            tick->start(20);
        } else {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // After this erase, pending timer ticks or reads for the socket return early in
            // onReadyRead.
            m_pending.erase(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket) {
    auto found = m_pending.find(socket);
    if (found == m_pending.end()) {
        return;
    }
    found->second += m_readLimit > 0 ? socket->read(m_readLimit) : socket->readAll();
    // Loops because one read may hold several pipelined requests.
    for (;;) {
        // Looked up afresh each time: an answer that drops the connection takes its buffer.
        found = m_pending.find(socket);
        if (found == m_pending.end()) {
            return;
        }
        QByteArray& buffer = found->second;
        // Waits until the blank line that ends the head has arrived; a partial head stays buffered
        // for the next read.
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        RecordedRequest request;
        // Splitting on '\n' and trimming each line lets both CRLF and bare LF line endings parse.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no name before a colon are skipped, not recorded.
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // Only Content-Length sizes the body; when it repeats the last one wins, and a
            // non-numeric value reads as 0.
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
        }
        // Example: a head ending at index 40 with Content-Length 5 needs 40 + 4 + 5 = 49 buffered
        // bytes before the request counts as complete.
        const qsizetype total = headerEnd + 4 + contentLength;
        if (buffer.size() < total) {
            return;
        }
        request.body = buffer.mid(headerEnd + 4, contentLength);
        // Consumed bytes are removed before answering, so the next loop turn starts at the
        // following request.
        buffer.remove(0, total);
        m_requests.append(request);
        answer(socket, request);
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const RecordedRequest& request) {
    // Precedence: a handler overrides everything, then a route matching method and path exactly,
    // then the default.
    ScriptedResponse response = m_default;
    if (m_handler) {
        response = m_handler(request);
    } else if (auto routed = m_routes.find({request.method, request.path()});
               routed != m_routes.end()) {
        response = routed->second;
    }
    // A delayed send may run after the socket is gone; the QPointer makes it return without
    // writing.
    QPointer<QTcpSocket> guarded(socket);
    auto send = [guarded, response] {
        if (!guarded) {
            return;
        }
        if (response.dropConnection) {
            guarded->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
        if (!response.contentType.isEmpty()) {
            head += "Content-Type: " + response.contentType + "\r\n";
        }
        // States the whole body's size even when cutAfter truncates it, so the client sees a short
        // read.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.cutAfter >= 0) {
            guarded->write(head + response.body.left(response.cutAfter));
            guarded->flush();
            // flush pushes the truncated bytes out before abort closes the socket at once.
            guarded->abort();
            return;
        }
        guarded->write(head + response.body);
        // disconnectFromHost closes only after pending writes are sent, matching the Connection:
        // close header.
        guarded->disconnectFromHost();
    };
    if (response.delay.count() > 0) {
        // The socket is the timer's context object, so the send is dropped if the socket is
        // destroyed first.
        QTimer::singleShot(response.delay, socket, send);
    } else {
        send();
    }
}

}  // namespace testing_support
