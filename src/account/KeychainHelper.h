#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "platform/CredentialStore.h"

// The program's secrets in the desktop's credential store: one item per key, all under one
// service name. Failures are silent: a failed read is "no value", a failed write leaves nothing.
// A value once found is remembered until this helper writes or removes that key: every request
// reads the token, and a keyring round trip each time would hold up the window. While a write
// runs, reads give what is being written (nothing while a removal runs), never the old value.
class KeychainHelper {
public:
    static KeychainHelper& shared();

    QString service() const;

    // The stored text; nullopt when absent, locked, unreadable or not valid UTF-8. Never prompts.
    std::optional<QString> get(const QString& key) const;

    // The raw outcome, for callers that must tell a locked keyring from an empty one.
    CredentialRead read(const QString& key) const;

    // Replaces the value (delete, then add). May prompt to unlock, off the UI thread; never throws.
    QCoro::Task<void> set(QString value, QString key);

    // Never throws.
    QCoro::Task<void> remove(QString key);

private:
    KeychainHelper() = default;

    // What this helper knows better than the store about a key: a value found (write 0), or the
    // value a running write puts there (nothing for a removal).
    struct Known {
        std::optional<QByteArray> value;
        quint64 write = 0;
    };
    quint64 beginWrite(const QString& key, std::optional<QByteArray> value);
    void endWrite(const QString& key, quint64 write);

    mutable std::map<QString, Known> m_known;
    quint64 m_lastWrite = 0;
};
