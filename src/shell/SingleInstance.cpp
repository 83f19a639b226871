/*
 * Keeps one running instance per user. The first instance listens on a per-user Unix socket; later
 * launches connect, send their arguments and wait for the answer. The message is one UTF-8 line
 * per argument, ended by an empty line. The reply is one line, "ok" or "no" followed by a reason.
 * Both ends check that the peer runs as the same user, cap a message at 64 KiB and give up after
 * five seconds. `m_handler` decides the answer for each received message.
 */
#include "shell/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// A hung instance must not keep the browser's launch of a link waiting for ever.
constexpr auto kForwardLimit = 5s;
// Enough for any link; a peer that sends more is not a Tallyhand.
constexpr qsizetype kMaxMessage = 64 * 1024;
// Replies are matched byte for byte; the refusal prefix includes its space, so the reason starts
// right after it.
constexpr QByteArrayView kAccepted = "ok\n";
constexpr QByteArrayView kRefused = "no ";

// Reads the connected peer's credentials from the kernel and accepts only the user this process
// runs as.
bool samePeerUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

// Owns a file descriptor and closes it on destruction; a negative value, which `connectTo` uses
// for failure, is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Connected to the socket, with the peer checked; -1 when nobody (of this user) listens.
int connectTo(const QString& socketPath) {
    // The `>=` check keeps at least one byte for the terminating NUL, which the zero-initialized
    // address already provides.
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), path.size());
    // Close-on-exec keeps the descriptor out of any program this process starts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A failed connect means no instance is listening; a peer of another user counts the same way.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !samePeerUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Every wait in one exchange shares a single deadline, so the whole exchange is bounded by
// `kForwardLimit`, not each step. A readiness of any kind, errors included, returns true; the
// following send or recv then reports the error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd entry{fd, events, 0};
    return ::poll(&entry, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

QString SingleInstance::defaultSocketPath() {
    // The runtime directory is used only if it names an existing directory; otherwise the temp-dir
    // name carries the user id, so users sharing `/tmp` get different sockets.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime + QStringLiteral("/tallyhand.socket");
    }
    return QDir::tempPath() + QStringLiteral("/tallyhand-%1.socket").arg(getuid());
}

SingleInstance::Answer SingleInstance::forward(const QString& socketPath,
                                               const QStringList& lines) {
    const Descriptor socket(connectTo(socketPath));
    if (socket.get() < 0) {
        // An empty Answer means the message was not delivered, whatever the reason.
        return {};
    }
    QByteArray message;
    for (const QString& argument : lines) {
        // A line break would split the argument; no link contains one.
        if (!argument.isEmpty() && !argument.contains(QLatin1Char('\n'))) {
            // Empty arguments are dropped because an empty line ends the message. Example: {"a",
            // "", "b"} is sent as "a\nb\n\n".
            message += argument.toUtf8() + '\n';
        }
    }
    message += '\n';
    const auto deadline = std::chrono::steady_clock::now() + kForwardLimit;
    qsizetype sent = 0;
    while (sent < message.size()) {
        if (!waitFor(socket.get(), POLLOUT, deadline)) {
            return {};
        }
        const ssize_t written =
            ::send(socket.get(), message.constData() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            return {};
        }
        sent += written;
    }
    // One line: "ok", or "no" and the reason.
    QByteArray answer;
    while (!answer.contains('\n')) {
        // The size cap is checked before each wait, so a peer that sends data but no line break is
        // dropped.
        if (answer.size() > kMaxMessage || !waitFor(socket.get(), POLLIN, deadline)) {
            return {};
        }
        char buffer[256];
        const ssize_t received = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (received <= 0) {
            return {};
        }
        answer.append(buffer, received);
    }
    // Anything after the first line break is discarded.
    answer.truncate(answer.indexOf('\n') + 1);
    if (answer == kAccepted) {
        return {.received = true, .refusal = std::nullopt};
    }
    if (answer.startsWith(kRefused)) {
        // Example: "no busy\n" yields the reason "busy", without the prefix and the line break.
        return {.received = true,
                .refusal = QString::fromUtf8(answer.mid(kRefused.size()).chopped(1))};
    }
    return {};
}

std::optional<QStringList> SingleInstance::parseMessage(const QByteArray& buffer) {
    // A message is complete only once its terminating empty line has arrived; a leading line break
    // is the message with no arguments.
    if (!buffer.startsWith('\n') && !buffer.contains("\n\n")) {
        return std::nullopt;
    }
    QStringList arguments;
    // Only the part before the first empty line counts. Example: "a\nb\n\nx" gives {"a", "b"}. For
    // a leading line break the kept part is empty, giving an empty list.
    for (const QByteArray& line : buffer.left(buffer.indexOf("\n\n") + 1).split('\n')) {
        if (!line.isEmpty()) {
            arguments.append(QString::fromUtf8(line));
        }
    }
    return arguments;
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_server(new QLocalServer(this)) {
    // Restricts the socket file to the owning user, on top of the peer check in `accept`.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    m_server->close();
}

bool SingleInstance::listen() {
    // Asked first: Qt replaces an existing socket file, even one a live instance listens on.
    if (const Descriptor other(connectTo(m_socketPath)); other.get() >= 0) {
        return false;
    }
    if (m_server->listen(m_socketPath)) {
        return true;
    }
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // Left behind by an instance that ended without cleaning up.
    QLocalServer::removeServer(m_socketPath);
    // Retried only once, after removing the stale file.
    return m_server->listen(m_socketPath);
}

void SingleInstance::accept() {
    // Drains every pending connection, since one signal can stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!samePeerUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The buffer is shared by the read handler's copies, so it lives exactly as long as the
        // connection's lambda.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, buffer] { read(socket, *buffer); });
        // A peer that never finishes its message is let go.
        QTimer::singleShot(kForwardLimit, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before the readyRead connection existed.
        read(socket, *buffer);
    }
}

void SingleInstance::read(QLocalSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    if (buffer.size() > kMaxMessage) {
        socket->abort();
        return;
    }
    const std::optional<QStringList> arguments = parseMessage(buffer);
    if (!arguments) {
        return;
    }
    // One message per connection.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // Without a handler every message is accepted.
    const std::optional<QString> refusal = m_handler ? m_handler(*arguments) : std::nullopt;
    QByteArray answer(kAccepted.data(), kAccepted.size());
    if (refusal) {
        QString reason = *refusal;
        // Line breaks in the reason become spaces so the reply stays one line for `forward`.
        reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
        answer = QByteArray(kRefused.data(), kRefused.size()) + reason.toUtf8() + '\n';
    }
    socket->write(answer);
    // Out before anything else happens: the action may have been "quit".
    socket->flush();
    socket->disconnectFromServer();
}
