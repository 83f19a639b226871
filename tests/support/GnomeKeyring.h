/*
 * Drives a Secret Service daemon over D-Bus for tests. DBusSecret marshals the secret structure,
 * and KeyringCollection opens a plain session when constructed, then locks, unlocks and reads the
 * Locked state of one collection path. OwnKeyring creates a fresh collection with its own password
 * and deletes it on destruction. Each call builds a new QDBusInterface on the stored connection,
 * so no proxy is kept between calls. The session has to be opened before unlocking or creating,
 * because secret() packs the session path together with the password.
 */
#pragma once

#include <utility>

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QString>
#include <QVariantMap>

// The Secret Service's secret structure (session, parameters, value, content type).
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
Q_DECLARE_METATYPE(DBusSecret)

inline QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret) {
    // Written as one D-Bus struct in session, parameters, value, content type order; operator>>
    // below must read the fields back in that same order.
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace testing_support {

// A collection of gnome-keyring's, locked and unlocked with its password through gnome-keyring's
// non-interactive interface: no prompt is ever involved.
class KeyringCollection {
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.secrets");
    static inline const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");

    // The collection behind an alias ("default") of the keyring on `bus`; path() is empty when
    // there is none.
    static KeyringCollection alias(const QDBusConnection& bus, const QString& name,
                                   const QByteArray& password) {
        KeyringCollection collection(bus, password);
        // ReadAlias answers "/" when the alias names no collection; that case leaves m_path empty
        // instead of storing "/".
        const QDBusReply<QDBusObjectPath> found =
            collection.secrets().call(QStringLiteral("ReadAlias"), name);
        if (found.isValid() && found.value().path() != QLatin1String("/")) {
            collection.m_path = found.value().path();
        }
        return collection;
    }

    QString path() const { return m_path; }

    bool lock() {
        const QDBusMessage reply =
            secrets().call(QStringLiteral("Lock"),
                           QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(m_path)}));
        // True only when the call got a normal reply and the collection then reports itself
        // locked; an error reply or an unchanged state gives false.
        return reply.type() == QDBusMessage::ReplyMessage && isLocked();
    }

    bool unlock() {
        // Unlocks with the stored password through the non-interactive interface, so no prompt
        // appears; relies on m_session from the constructor, which secret() carries.
        const QDBusMessage reply = internal().call(QStringLiteral("UnlockWithMasterPassword"),
                                                   QVariant::fromValue(QDBusObjectPath(m_path)),
                                                   QVariant::fromValue(secret()));
        return reply.type() == QDBusMessage::ReplyMessage && !isLocked();
    }

    bool isLocked() const { return collection().property("Locked").toBool(); }

protected:
    // Opens the plain session its password travels in.
    KeyringCollection(QDBusConnection bus, QByteArray password)
        : m_bus(std::move(bus)), m_password(std::move(password)) {
        // Registered before any call so that QVariant::fromValue(secret()) can be marshalled as a
        // D-Bus struct.
        qDBusRegisterMetaType<DBusSecret>();
        const QDBusMessage opened =
            secrets().call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                           QVariant::fromValue(QDBusVariant(QString())));
        if (opened.type() == QDBusMessage::ReplyMessage) {
            // OpenSession replies with the algorithm output first and the session path second,
            // hence index 1; on failure m_session stays an empty path, which OwnKeyring checks.
            m_session = opened.arguments().at(1).value<QDBusObjectPath>();
        }
    }

    QDBusInterface secrets() const {
        return QDBusInterface(kService, kServicePath,
                              QStringLiteral("org.freedesktop.Secret.Service"), m_bus);
    }

    QDBusInterface internal() const {
        return QDBusInterface(
            kService, kServicePath,
            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"), m_bus);
    }

    QDBusInterface collection() const {
        return QDBusInterface(kService, m_path, QStringLiteral("org.freedesktop.Secret.Collection"),
                              m_bus);
    }

    // Parameters stay empty because the plain session carries the password without encryption.
    DBusSecret secret() const { return {m_session, {}, m_password, QStringLiteral("text/plain")}; }

    QDBusConnection m_bus;
    QDBusObjectPath m_session;
    QString m_path;

private:
    QByteArray m_password;
};

// A keyring of its own on the session bus, created unlocked and deleted with the object, so
// locking it leaves the default keyring that other tests use alone.
class OwnKeyring : public KeyringCollection {
public:
    OwnKeyring()
        : KeyringCollection(QDBusConnection::sessionBus(),
                            QByteArrayLiteral("own-keyring-password")) {
        // Without a session there is nothing to carry the password in, so m_path stays empty and
        // the destructor does nothing.
        if (m_session.path().isEmpty()) {
            return;
        }
        const QDBusReply<QDBusObjectPath> created =
            internal().call(QStringLiteral("CreateWithMasterPassword"),
                            QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                                         QStringLiteral("Tallyhand test keyring")}},
                            QVariant::fromValue(secret()));
        // A failed create leaves m_path empty, which path() then reports as no keyring.
        if (created.isValid()) {
            m_path = created.value().path();
        }
    }

    ~OwnKeyring() {
        if (m_path.isEmpty()) {
            return;
        }
        // A test may have left the collection locked; unlock's result is ignored and Delete is
        // sent either way.
        unlock();
        collection().call(QStringLiteral("Delete"));
    }

    // Copying is refused because every copy would delete the same collection when destroyed.
    OwnKeyring(const OwnKeyring&) = delete;
    OwnKeyring& operator=(const OwnKeyring&) = delete;
};

}  // namespace testing_support
