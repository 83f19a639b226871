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

// The desktop's store of secrets, one secret per (service, account) pair.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Never prompts, so it may run on the UI thread.
    virtual CredentialRead read(const QString& service, const QString& account) = 0;

    // These may bring up the desktop's unlock prompt: implementations do the work off the UI
    // thread. Both yield whether the store accepted the change.
    virtual QCoro::Task<bool> store(QString service, QString account, QByteArray secret) = 0;
    virtual QCoro::Task<bool> remove(QString service, QString account) = 0;
};
