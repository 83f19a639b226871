/*
 * Sends notices to the desktop's notification server over the session bus and relays clicks on
 * their actions. show() builds a Notify call, with any image turned into the server's raw-pixel
 * hint, and records each id the server hands back in m_shown. The signal connections made in the
 * constructor check that set, so actions on other programs' notices are dropped, and
 * NotificationClosed removes an id so that later closes and actions for it are ignored.
 */
#include "platform/linux/DBusNotifications.h"

#include <chrono>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/DBusCall.h"

namespace {

using namespace std::chrono_literals;

// Service, object path and interface from the freedesktop notification specification; the signal
// connections below match on all three.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A notification server answers at once or not at all.
constexpr auto kCallLimit = 5s;

// The "image-data" hint: "(iiibiiay)", rows of RGBA bytes.
struct ImageData {
    // Any format; operator<< converts it before writing.
    QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data) {
    // RGBA8888 stores bytes in R, G, B, A order on any machine byte order, which is the order the
    // hint requires.
    const QImage rgba = data.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    // Fields in signature order: width, height, rowstride, has-alpha, 8 bits per sample, 4
    // channels, then the pixel bytes. A 2x1 image gives rowstride 8 and 8 bytes of data.
    argument << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8
             << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                           static_cast<qsizetype>(rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Present only because qDBusRegisterMetaType needs both directions.
const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&) {
    return argument;  // never read back
}

}  // namespace

// Needed for QVariant::fromValue in show().
Q_DECLARE_METATYPE(ImageData)

DBusNotifications::DBusNotifications() {
    // Registered here, before any Notify can carry an image.
    qDBusRegisterMetaType<ImageData>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Bound to the service's name: Qt lets through only signals its owner sends.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(quint32, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(quint32, quint32)));
}

QCoro::Task<std::optional<quint32>> DBusNotifications::show(Notice notice) {
    QStringList actions;
    // Actions go out flattened as alternating key and label, so {open, Open} becomes [open, Open].
    for (const auto& [key, label] : notice.actions) {
        actions << key << label;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tallyhand"));
    if (!notice.image.isNull()) {
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{notice.image}));
    }
    if (notice.progress) {
        hints.insert(QStringLiteral("value"), *notice.progress);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notify's arguments in order: application name, id to replace (0 for a new notice), icon
    // name, summary, body, actions, hints, and -1 to leave the expiry to the server.
    call << QStringLiteral("Tallyhand") << notice.replaces << QStringLiteral("tallyhand")
         << notice.title << notice.body << actions << hints << -1;
    const QDBusMessage reply = co_await callOnSessionBus(call, kCallLimit);
    // An error reply, a timeout after kCallLimit, or a reply without arguments yields no id.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return std::nullopt;
    }
    const quint32 id = reply.arguments().constFirst().toUInt();
    // Recording the id lets our own notices pass the filters in close() and onActionInvoked(). A
    // replaced notice keeps its id, and the set holds it only once.
    m_shown.insert(id);
    co_return id;
}

void DBusNotifications::close(quint32 id) {
    // Ids that are unknown or already closed are ignored.
    if (!m_shown.contains(id)) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    // NoBlock sends the call without waiting for its reply.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void DBusNotifications::onActionInvoked(quint32 id, const QString& key) {
    if (m_shown.contains(id)) {
        Q_EMIT actionInvoked(id, key);
    }
}

// The close reason is not used. Forgetting the id makes later actions or closes for it ignored.
void DBusNotifications::onClosed(quint32 id, quint32) {
    m_shown.remove(id);
}
