/*
 * Keeps a pending browser sign-in as a file that holds its start time in milliseconds since the
 * epoch. begin writes it, isPending checks its age against kLifetime, and take checks it and then
 * deletes it.
 */
#include "account/PendingSignIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

PendingSignIn& PendingSignIn::shared() {
    static PendingSignIn instance(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Quillnest/pending-sign-in"));
    return instance;
}

PendingSignIn::PendingSignIn(QString filePath) : m_filePath(std::move(filePath)) {}

void PendingSignIn::begin(const QDateTime& now) {
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // QSaveFile renames on commit, so a reader never sees a half-written time. If the open fails,
    // nothing new is recorded.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::number(now.toMSecsSinceEpoch()));
    file.commit();
}

bool PendingSignIn::isPending(const QDateTime& now) const {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool ok = false;
    // Missing, unreadable or non-numeric content counts as not pending.
    const qint64 started = file.read(32).trimmed().toLongLong(&ok);
    if (!ok) {
        return false;
    }
    // A start in the future (the clock was set back) is not trusted either.
    const qint64 age = now.toMSecsSinceEpoch() - started;
    // Example: kLifetime is 900000 ms, so an age of 899999 is pending and an age of 900000 is not.
    return age >= 0 && age < std::chrono::milliseconds(kLifetime).count();
}

bool PendingSignIn::take(const QDateTime& now) {
    const bool pending = isPending(now);
    clear();
    return pending;
}

void PendingSignIn::clear() {
    QFile::remove(m_filePath);
}
