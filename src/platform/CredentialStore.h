#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The outcome of reading one secret. A locked store is told apart from an empty one, so a
// caller can tell "signed out" from "the keyring has not been unlocked yet".
struct CredentialRead {
    enum class Status {
        found,        // `secret` holds the stored bytes
        notFound,     // nothing stored under this service and account
        locked,       // an item exists, but its keyring is locked
        unavailable,  // no credential store could be reached, or it failed
    };
    Status status = Status::notFound;
    QByteArray secret;
};

// The outcome of storing or removing a secret.
struct CredentialWrite {
    bool ok = false;
    QString failure;  // when not ok: why, in a few words
};

// The desktop's store of secrets, one secret per (service, account) pair.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Never prompts, but may take a moment: the program reads ahead at start-up and afterwards
    // uses readOffUiThread.
    virtual CredentialRead read(const QString& service, const QString& account) = 0;

    // The same read, off the UI thread.
    virtual QCoro::Task<CredentialRead> readOffUiThread(QString service, QString account) {
        co_return read(service, account);
    }

    // These may bring up the desktop's unlock prompt: implementations do the work off the UI
    // thread.
    virtual QCoro::Task<CredentialWrite> store(QString service, QString account,
                                               QByteArray secret) = 0;
    virtual QCoro::Task<CredentialWrite> remove(QString service, QString account) = 0;
};
