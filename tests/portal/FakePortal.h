#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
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

    struct Answer {
        uint status = 0;  // 0 success, 1 cancelled, 2 failed
        QVariantMap results;
    };

    // Answers a Screenshot call with its `interactive` option.
    std::function<Answer(bool interactive)> screenshot = [](bool) { return Answer{1, {}}; };
    bool offersShortcuts = true;
    // trigger_description per shortcut id, returned by BindShortcuts.
    QVariantMap triggers;

    QList<QVariantMap> screenshotCalls;           // their options
    QList<QList<PortalShortcut>> createdWith;     // CreateSession's "shortcuts"
    QList<QList<PortalShortcut>> boundShortcuts;  // BindShortcuts' list
    QString session;

    explicit FakePortal(const QString& busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-portal"))) {
        DesktopPortal::registerTypes();
        m_bus.registerVirtualObject(kPath, this);
        m_bus.registerService(kService);
    }

    ~FakePortal() override {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void activate(const QString& inSession, const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(inSession)) << id << quint64(0)
               << QVariantMap();
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get")) {
            const QString interface = arguments.value(0).toString();
            if (interface == kScreenshot || (interface == kShortcuts && offersShortcuts)) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            } else {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("No such interface")));
            }
            return true;
        }
        if (message.interface() == kScreenshot && member == QLatin1String("Screenshot")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(1));
            screenshotCalls.append(options);
            const Answer answer = screenshot(options.value(QStringLiteral("interactive")).toBool());
            respond(message, connection, options, answer);
            return true;
        }
        if (message.interface() == kShortcuts && offersShortcuts &&
            member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(0));
            createdWith.append(shortcutsIn(options.value(QStringLiteral("shortcuts"))));
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(senderPart(message),
                               options.value(QStringLiteral("session_handle_token")).toString());
            respond(message, connection, options,
                    {0, {{QStringLiteral("session_handle"), session}}});
            return true;
        }
        if (message.interface() == kShortcuts && offersShortcuts &&
            member == QLatin1String("BindShortcuts")) {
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
        return false;
    }

private:
    static QString senderPart(const QDBusMessage& message) {
        QString sender = message.service().mid(1);
        return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    static QList<PortalShortcut> shortcutsIn(const QVariant& value) {
        return portalEntries<QString>(
            value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value);
    }

    // Returns the request object's path at once and sends its Response a moment later, as a
    // portal that waits for the user does.
    void respond(const QDBusMessage& message, const QDBusConnection& connection,
                 const QVariantMap& options, const Answer& answer) {
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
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
