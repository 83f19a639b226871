#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

#include <QDBusArgument>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

// A portal that is missing, refuses a call or does not answer in time; what() is one line.
class PortalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The answer a portal request gives once the user (or the desktop) has decided.
struct PortalResponse {
    enum class Status : uint { success = 0, cancelled = 1, failed = 2 };
    Status status = Status::failed;
    QVariantMap results;
};

// An entry of a list a portal sends or takes: a key with its properties, "(sa{sv})" for a
// shortcut, "(ua{sv})" for a screen-cast stream.
template <typename Key>
struct PortalEntry {
    Key key{};
    QVariantMap properties;
};
using PortalShortcut = PortalEntry<QString>;
using PortalStream = PortalEntry<uint>;
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalStream)

template <typename Key>
QDBusArgument& operator<<(QDBusArgument& argument, const PortalEntry<Key>& entry) {
    argument.beginStructure();
    argument << entry.key << entry.properties;
    argument.endStructure();
    return argument;
}

template <typename Key>
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalEntry<Key>& entry) {
    argument.beginStructure();
    argument >> entry.key >> entry.properties;
    argument.endStructure();
    return argument;
}

// The entries of a list in a portal's answer; none when it has none.
template <typename Key>
QList<PortalEntry<Key>> portalEntries(const QVariant& value) {
    QList<PortalEntry<Key>> entries;
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> entries;
    }
    return entries;
}

// Calls to the XDG desktop portal (org.freedesktop.portal.Desktop) on the session bus. Every
// portal the program uses goes through here: the Request/Response pattern, sessions, signals.
namespace DesktopPortal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The version the portal offers of `interface`; 0 when it offers none (or no portal runs).
QCoro::Task<uint> version(QString interface);

// A property of `interface`; invalid when the portal has none.
QCoro::Task<QVariant> property(QString interface, QString name);

// A call the portal answers at once, without a request object: its reply's arguments. Throws
// PortalError when it fails.
QCoro::Task<QVariantList> call(QString interface, QString method, QVariantList arguments);

// Makes the list types above known to D-Bus; once is enough, more does no harm.
void registerTypes();

// A fresh token for "handle_token" or "session_handle_token", unique within the program.
QString newToken();

// Calls `method` of `interface` with `arguments` followed by `options` (to which it adds the
// "handle_token"), and waits for the Response of the request object the call created, for at
// most `limit` (an unanswered request is closed). Throws PortalError when no portal answers the
// call or no Response comes in time.
QCoro::Task<PortalResponse> request(QString interface, QString method, QVariantList arguments,
                                    QVariantMap options, std::chrono::milliseconds limit);

// Opens a session of `interface` (CreateSession, with a fresh "session_handle_token" added to
// `options`): its handle, or nothing when the desktop did not grant it. Throws as request().
QCoro::Task<std::optional<QString>> createSession(QString interface, QVariantMap options,
                                                  std::chrono::milliseconds limit);

// A handle the portal sent: an object path, or (from some back-ends) a string holding one.
QString handleOf(const QVariant& value);

// Ends a portal session (a "session_handle" from a CreateSession response). Never throws.
void closeSession(const QString& sessionHandle);

// Delivers `signal` of `interface` from the portal's object at `path` to `slot` of `receiver`
// (SLOT() syntax).
bool subscribe(const QString& interface, const QString& signal, QObject* receiver, const char* slot,
               const QString& path = kPath);

}  // namespace DesktopPortal
