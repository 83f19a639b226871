#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "platform/CredentialStore.h"

// The program's secrets in the desktop's credential store: one item per key, all under one
// service name. A failed read is "no value". Every answer of the store (found, absent, locked,
// unreachable) is remembered until this helper writes that key or is told to ask again: every
// request reads the token, and a keyring round trip each time would hold up the window. While a
// write runs, reads give what is being written (nothing while a removal runs), never the old
// value.
class KeychainHelper {
public:
    static KeychainHelper& shared();

    QString service() const;

    // The stored text; nullopt when absent, locked, unreadable or not valid UTF-8. Never prompts.
    std::optional<QString> get(const QString& key) const;

    // The raw outcome, for callers that must tell a locked keyring from an empty one.
    CredentialRead read(const QString& key) const;

    // Asks the store again, off the UI thread, unless a write of the key runs; for answers that
    // may have changed meanwhile (a keyring that was locked or not yet running).
    QCoro::Task<void> refresh(QString key);

    // Replaces the value (delete, then add). May prompt to unlock, off the UI thread; never
    // throws. Yields the store's answer to the add.
    QCoro::Task<CredentialWrite> set(QString value, QString key);

    // Never throws.
    QCoro::Task<void> remove(QString key);

private:
    KeychainHelper() = default;

    // What this helper knows about a key: the store's last answer (write 0), or what a running
    // write puts there.
    struct Known {
        CredentialRead read;
        quint64 write = 0;
    };
    quint64 beginWrite(const QString& key, std::optional<QByteArray> value);
    QCoro::Task<void> endWrite(QString key, quint64 write, bool written);
    // The answers kept, forgotten when another store is installed.
    std::map<QString, Known>& known() const;

    mutable std::map<QString, Known> m_known;
    mutable const CredentialStore* m_knownFrom = nullptr;
    quint64 m_lastWrite = 0;
};
