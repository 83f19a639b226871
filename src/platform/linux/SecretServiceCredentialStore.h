#pragma once

#include "platform/CredentialStore.h"

// The desktop's Secret Service (gnome-keyring, KWallet, KeePassXC) through libsecret. Items
// carry exactly the attributes "service" and "account", so `secret-tool` sees the same items.
class SecretServiceCredentialStore final : public CredentialStore {
public:
    CredentialRead read(const QString& service, const QString& account) override;
    QCoro::Task<bool> store(QString service, QString account, QByteArray secret) override;
    QCoro::Task<bool> remove(QString service, QString account) override;
};
