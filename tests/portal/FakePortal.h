/*
 * A virtual D-Bus object on its own connection that answers Properties.Get and the Screenshot,
 * ScreenCast and GlobalShortcuts methods at the desktop portal's service name and object path.
 * Calls answered through a request object go through respond(): the method reply is the request
 * path built from the sender and handle_token, and a Response signal with the scripted status and
 * results follows 10 ms later. Tests set the public fields (screenshot callback, offersShortcuts,
 * triggers, castNode, castStartStatus) before the code under test calls, and read the recorded
 * options and counters afterwards. CreateSession stores the session paths that activate's callers
 * and closeCast need.
 */
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QSize>
#include <QTimer>
#include <QVariantMap>

#include "platform/linux/DesktopPortal.h"

// The desktop portal on a bus of the test's (a connection of its own, as another program would
// have): the Screenshot and GlobalShortcuts interfaces, answering through request objects as the
// real one does. The test scripts the answers and reads what was asked.
class FakePortal : public QDBusVirtualObject {
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
    static inline const QString kShortcuts =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

    struct Answer {
        uint status = 0;  // 0 success, 1 cancelled, 2 failed
        QVariantMap results;
    };

    // Answers a Screenshot call with its `interactive` option.
    std::function<Answer(bool interactive)> screenshot = [](bool) { return Answer{1, {}}; };
    // When false, Properties.Get for the GlobalShortcuts interface returns an error and its
    // methods are left unhandled.
    bool offersShortcuts = true;
    // trigger_description per shortcut id, returned by BindShortcuts.
    QVariantMap triggers;

    // The PipeWire node the screen cast shares, and the answer its Start gets.
    uint castNode = 0;
    // Sent as the status of the Response to ScreenCast Start.
    uint castStartStatus = 0;
    QList<QVariantMap> selectSourcesCalls;  // their options
    // Counts Start calls; each one's restore token ends in the new count.
    int castsStarted = 0;

    QList<QVariantMap> screenshotCalls;           // their options
    QList<QList<PortalShortcut>> createdWith;     // CreateSession's "shortcuts"
    QList<QList<PortalShortcut>> boundShortcuts;  // BindShortcuts' list
    QString session;

    explicit FakePortal(const QString& busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-portal"))) {
        // The portal types are registered before the object goes on the bus, ahead of any message
        // that carries them.
        DesktopPortal::registerTypes();
        m_bus.registerVirtualObject(kPath, this);
        m_bus.registerService(kService);
    }

    // Undoes the constructor's registrations in reverse order and drops the named connection.
    ~FakePortal() override {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void activate(const QString& inSession, const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("Activated"));
        // Activated carries the session path, the shortcut id, a timestamp of 0 and empty options.
        signal << QVariant::fromValue(QDBusObjectPath(inSession)) << id << quint64(0)
               << QVariantMap();
        m_bus.send(signal);
    }

    // The desktop ends the sharing (the user revoked it in the desktop's indicator).
    void closeCast() {
        // castSession is the signal's path, so this must follow a ScreenCast CreateSession, which
        // sets it.
        m_bus.send(QDBusMessage::createSignal(castSession,
                                              QStringLiteral("org.freedesktop.portal.Session"),
                                              QStringLiteral("Closed")));
    }

    QString castSession;

    // No introspection data is offered.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get")) {
            const QString interface = arguments.value(0).toString();
            const QString name = arguments.value(1).toString();
            // The "version" property reads 4 and every other ScreenCast property reads 3.
            if (interface == kScreenCast) {
                // Version 4 keeps a shared screen for later; the cursor can be hidden or drawn.
                connection.send(message.createReply(
                    QVariant::fromValue(QDBusVariant(name == QLatin1String("version") ? 4u : 3u))));
            } else if (interface == kScreenshot || (interface == kShortcuts && offersShortcuts)) {
                // Every property of Screenshot, and of GlobalShortcuts while offered, reads 1.
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            } else {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("No such interface")));
            }
            return true;
        }
        if (message.interface() == kScreenshot && member == QLatin1String("Screenshot")) {
            // Options are the second argument; the first is the parent window.
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(1));
            screenshotCalls.append(options);
            const Answer answer = screenshot(options.value(QStringLiteral("interactive")).toBool());
            respond(message, connection, options, answer);
            return true;
        }
        if (message.interface() == kScreenCast) {
            handleScreenCast(message, connection);
            return true;
        }
        if (message.interface() == kShortcuts && offersShortcuts &&
            member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(0));
            createdWith.append(shortcutsIn(options.value(QStringLiteral("shortcuts"))));
            // For a sender ":1.42" and token "t" the path ends in "session/1_42/t".
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(senderPart(message),
                               options.value(QStringLiteral("session_handle_token")).toString());
            respond(message, connection, options,
                    {0, {{QStringLiteral("session_handle"), session}}});
            return true;
        }
        if (message.interface() == kShortcuts && offersShortcuts &&
            member == QLatin1String("BindShortcuts")) {
            // Arguments are session, shortcuts, parent window and options. The shortcuts are
            // recorded as sent, then each reply entry keeps only its description and gets the
            // scripted trigger description, which is empty when triggers has no entry for the id.
            QList<PortalShortcut> bound = shortcutsIn(arguments.value(1));
            boundShortcuts.append(bound);
            for (PortalShortcut& shortcut : bound) {
                shortcut.properties = {{QStringLiteral("description"),
                                        shortcut.properties.value(QStringLiteral("description"))},
                                       {QStringLiteral("trigger_description"),
                                        triggers.value(shortcut.key).toString()}};
            }
            respond(message, connection, qdbus_cast<QVariantMap>(arguments.value(3)),
                    {0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}}});
            return true;
        }
        // Any other message is left unhandled.
        return false;
    }

private:
    void handleScreenCast(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(0));
            // Stored for closeCast, built the same way as the shortcuts session path.
            castSession =
                QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(senderPart(message),
                         options.value(QStringLiteral("session_handle_token")).toString());
            respond(message, connection, options,
                    {0, {{QStringLiteral("session_handle"), castSession}}});
        } else if (member == QLatin1String("SelectSources")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(1));
            selectSourcesCalls.append(options);
            respond(message, connection, options, {0, {}});
        } else if (member == QLatin1String("Start")) {
            ++castsStarted;
            // Start reports one 1920 by 1080 stream on castNode; the restore token of the first
            // start is "restored-1", of the second "restored-2".
            const QList<PortalStream> streams{
                {castNode, {{QStringLiteral("size"), QVariant::fromValue(QSize(1920, 1080))}}}};
            respond(message, connection, qdbus_cast<QVariantMap>(arguments.value(2)),
                    {castStartStatus,
                     {{QStringLiteral("streams"), QVariant::fromValue(streams)},
                      {QStringLiteral("restore_token"),
                       QStringLiteral("restored-%1").arg(castsStarted)}}});
        } else if (member == QLatin1String("OpenPipeWireRemote")) {
            const int socket = pipeWireConnection();
            // QDBusUnixFileDescriptor duplicates the descriptor, so closing the local one after
            // sending leaves the copy in the reply usable.
            connection.send(
                message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(socket))));
            ::close(socket);
        } else {
            // Unknown ScreenCast members get an UnknownMethod error naming the member.
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
        }
    }

    // A connection to the session's PipeWire daemon, as the portal hands one out.
    static int pipeWireConnection() {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Connects to "pipewire-0" in the runtime directory; copying at most size minus one bytes
        // leaves the last byte of the zero-initialised path as its terminator.
        const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return socket;
    }

    static QString senderPart(const QDBusMessage& message) {
        // Drops the leading colon of the unique bus name and turns dots into underscores, so
        // ":1.42" becomes "1_42".
        QString sender = message.service().mid(1);
        return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    static QList<PortalShortcut> shortcutsIn(const QVariant& value) {
        // Unwraps a value that arrived inside a QDBusVariant before converting it to shortcuts.
        return portalEntries<QString>(
            value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value);
    }

    // Returns the request object's path at once and sends its Response a moment later, as a
    // portal that waits for the user does.
    void respond(const QDBusMessage& message, const QDBusConnection& connection,
                 const QVariantMap& options, const Answer& answer) {
        // The request path uses the same sender part as the session paths and the call's
        // handle_token.
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The timer is parented to the fake, so a pending Response is dropped if the fake is
        // destroyed first; the reply goes out on the calling connection, the signal on the fake's
        // own.
        QTimer::singleShot(10, this, [this, request, answer] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            response << answer.status << answer.results;
            m_bus.send(response);
        });
    }

    QDBusConnection m_bus;
};
