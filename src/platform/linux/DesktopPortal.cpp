/*
 * Turns the XDG desktop portal's call patterns on the session bus into coroutines. Plain calls and
 * property reads go through send(), which applies one shared time limit. request() adds the
 * Request/Response pattern: a ResponseListener listens on the request path predicted from a fresh
 * token before the call is made, moves to the path the portal returns if that path differs, and
 * the wait for the answer is bounded by a limit. createSession() and closeSession() build portal
 * sessions on top of request() and a Close call that does not wait for a reply.
 */
#include "platform/linux/DesktopPortal.h"

#include <atomic>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <qcorosignal.h>

#include "core/DeleteLater.h"
#include "platform/linux/DBusCall.h"

namespace {

using namespace std::chrono_literals;

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The portal itself answers a call at once, once it runs; only the Response waits for the user.
// The first call may have to start the portal and its back-ends, which on a busy machine takes
// seconds: as long as D-Bus's own default.
constexpr auto kCallTimeLimit = 25s;

// Holds the Response of one request object and announces it.
class ResponseListener : public QObject {
    Q_OBJECT

public:
    // Removes the bus match for the current path.
    ~ResponseListener() override { stopListening(); }

    // Any previous path is dropped first, so at most one Response match is active; a response
    // already received is kept. Returns whether the bus accepted the connection.
    bool listen(const QString& path) {
        stopListening();
        m_path = path;
        return QDBusConnection::sessionBus().connect(DesktopPortal::kService, path,
                                                     kRequestInterface, QStringLiteral("Response"),
                                                     this, SLOT(onResponse(uint, QVariantMap)));
    }

    const QString& path() const { return m_path; }
    const std::optional<PortalResponse>& response() const { return m_response; }

Q_SIGNALS:
    void answered();

private Q_SLOTS:
    // Only the first Response counts. Status values 0 to 2 map directly onto the enum; any other
    // number, such as 3, becomes failed.
    void onResponse(uint status, const QVariantMap& results) {
        if (m_response) {
            return;
        }
        PortalResponse response;
        response.status = status <= 2 ? static_cast<PortalResponse::Status>(status)
                                      : PortalResponse::Status::failed;
        response.results = results;
        m_response = std::move(response);
        Q_EMIT answered();
    }

private:
    void stopListening() {
        // Before the first listen() there is nothing to disconnect.
        if (!m_path.isEmpty()) {
            QDBusConnection::sessionBus().disconnect(DesktopPortal::kService, m_path,
                                                     kRequestInterface, QStringLiteral("Response"),
                                                     this, SLOT(onResponse(uint, QVariantMap)));
        }
    }

    QString m_path;
    std::optional<PortalResponse> m_response;
};

// The request object the portal makes for a call with `token`: its path is derived from our
// unique name, so we can listen before calling and miss no answer.
QString requestPath(const QString& token) {
    // Worked example: the unique name :1.42 loses its colon and its dots become underscores, so
    // token t gives /org/freedesktop/portal/desktop/request/1_42/t.
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QCoro::Task<QDBusMessage> send(QDBusMessage message) {
    // Every portal call goes through here and shares kCallTimeLimit.
    return callOnSessionBus(std::move(message), kCallTimeLimit);
}

QDBusMessage portalCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(DesktopPortal::kService, DesktopPortal::kPath, interface,
                                          method);
}

// "Screenshot.Screenshot: <the error's message>"
QString failure(const QString& interface, const QString& method, const QDBusMessage& reply) {
    // Uses the last part of the interface name, so org.freedesktop.portal.Screenshot becomes
    // Screenshot; the error's name stands in when the error has no message.
    return QStringLiteral("%1.%2: %3")
        .arg(interface.section(QLatin1Char('.'), -1), method,
             reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

// The portal wraps property values in one or two variants depending on its version.
QVariant unwrapped(QVariant value) {
    // Removes any number of nested QDBusVariant layers, so one or two wrappings both end in the
    // plain value.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

namespace DesktopPortal {

QCoro::Task<uint> version(QString interface) {
    const QVariant value = co_await property(std::move(interface), QStringLiteral("version"));
    // An invalid QVariant from property() converts to 0.
    co_return value.toUInt();
}

QCoro::Task<QVariant> property(QString interface, QString name) {
    // Without a bus connection the result looks the same as a missing property: an invalid value.
    if (!QDBusConnection::sessionBus().isConnected()) {
        co_return QVariant();
    }
    // Properties.Get on the portal's main object, given the interface and the property name.
    QDBusMessage get = portalCall(kPropertiesInterface, QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = co_await send(std::move(get));
    // An error reply, including a timeout, or an empty reply yields an invalid value instead of an
    // exception.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return QVariant();
    }
    co_return unwrapped(reply.arguments().constFirst());
}

QCoro::Task<QVariantList> call(QString interface, QString method, QVariantList arguments) {
    // Unlike property(), this throws on failure, so callers can tell a refusal from an empty
    // answer.
    if (!QDBusConnection::sessionBus().isConnected()) {
        throw PortalError("there is no D-Bus session bus");
    }
    QDBusMessage message = portalCall(interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = co_await send(std::move(message));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // The exception's text is failure()'s single line, e.g. Screenshot.Screenshot followed by
        // the portal's error message.
        throw PortalError(failure(interface, method, reply).toStdString());
    }
    co_return reply.arguments();
}

void registerTypes() {
    // Each entry type is registered together with its list type, since portals send and take these
    // entries as arrays.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
}

QString newToken() {
    // The counter is atomic, so tokens stay distinct across threads, and the pid keeps them apart
    // from other processes; the first token of process 1234 ends in _1234_1.
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("tallyhand_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

QCoro::Task<PortalResponse> request(QString interface, QString method, QVariantList arguments,
                                    QVariantMap options, std::chrono::milliseconds limit) {
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The unique_ptr releases the listener when the coroutine ends, including when call() or the
    // timeout throws.
    std::unique_ptr<ResponseListener, DeleteLater> listener(new ResponseListener);
    // Listening starts before the call because the portal may send the Response right after its
    // reply.
    listener->listen(requestPath(token));

    // The options map always goes last, after the method's own arguments.
    arguments.append(options);
    const QVariantList answer = co_await call(interface, method, std::move(arguments));
    // Portals older than the predicted-path rule answer on the path they return.
    const QString handle = answer.value(0).value<QDBusObjectPath>().path();
    // Switching paths is needed only while no Response has arrived and the returned path differs
    // from the predicted one.
    if (!listener->response() && !handle.isEmpty() && handle != listener->path()) {
        listener->listen(handle);
    }
    if (!listener->response()) {
        // Resumes on answered or after limit, whichever comes first; the check below tells the two
        // apart.
        co_await qCoro(listener.get(), &ResponseListener::answered, limit);
    }
    if (!listener->response()) {
        // Dismisses a dialog the user left open, so it cannot answer a request nobody waits for.
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kService, listener->path(), kRequestInterface, QStringLiteral("Close")));
        throw PortalError(QStringLiteral("%1.%2: the desktop did not answer in time")
                              .arg(interface.section(QLatin1Char('.'), -1), method)
                              .toStdString());
    }
    // The response is copied out before the listener is released as the coroutine ends.
    co_return *listener->response();
}

QCoro::Task<std::optional<QString>> createSession(QString interface, QVariantMap options,
                                                  std::chrono::milliseconds limit) {
    // This token is sent alongside the handle_token that request() adds.
    options.insert(QStringLiteral("session_handle_token"), newToken());
    const PortalResponse created = co_await request(
        std::move(interface), QStringLiteral("CreateSession"), {}, std::move(options), limit);
    // A cancelled or failed CreateSession is not an error here, only an absent session.
    if (created.status != PortalResponse::Status::success) {
        co_return std::nullopt;
    }
    // A success without a session_handle gives an empty string, which closeSession() ignores.
    co_return handleOf(created.results.value(QStringLiteral("session_handle")));
}

QString handleOf(const QVariant& value) {
    // A real object path is taken as it is; anything else is read as text.
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path()
                                               : value.toString();
}

void closeSession(const QString& sessionHandle) {
    // An empty handle, such as one from a session that was never granted, sends nothing.
    if (sessionHandle.isEmpty()) {
        return;
    }
    // Sent without waiting for a reply, so no error can reach the caller.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        kService, sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close")));
}

bool subscribe(const QString& interface, const QString& signal, QObject* receiver, const char* slot,
               const QString& path) {
    // Returns whether the bus accepted the match; by default the path is the portal's main object.
    return QDBusConnection::sessionBus().connect(kService, path, interface, signal, receiver, slot);
}

}  // namespace DesktopPortal

#include "DesktopPortal.moc"
