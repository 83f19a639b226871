#pragma once

#include "platform/CredentialStore.h"

// The desktop's Secret Service (gnome-keyring, KWallet, KeePassXC) through the keyring helper
// (tallyhand-keyring, libsecret in a process of its own). Items carry exactly the attributes
// "service" and "account", so `secret-tool` sees the same items. Without the helper the store is
// unavailable.
class SecretServiceCredentialStore final : public CredentialStore {
public:
    // Starts reading one item on a thread of its own, so that the keyring's round trips overlap
    // the program's start-up; the next read of that item takes the result. A store or removal
    // of any item in the meantime discards it. Called from the UI thread, as every member is.
    static void readAhead(const QString& service, const QString& account);

    // The keyring helper the store runs; empty when it is not installed.
    static QString helperProgram();

    CredentialRead read(const QString& service, const QString& account) override;
    QCoro::Task<CredentialRead> readOffUiThread(QString service, QString account) override;
    QCoro::Task<CredentialWrite> store(QString service, QString account,
                                       QByteArray secret) override;
    QCoro::Task<CredentialWrite> remove(QString service, QString account) override;
};
