#pragma once

#include <chrono>

#include <QDateTime>
#include <QString>

// Remembers that the user started a browser sign-in, so that only a sign-in the user asked for
// can deliver a session token: without it any web page could open a callback link and sign the
// program into someone else's account, and captures and clipboard would flow there. Kept in a
// file, so a callback that starts the program anew still finds it.
class PendingSignIn {
public:
    static constexpr std::chrono::minutes kLifetime{15};

    // The one under $XDG_DATA_HOME/Quillnest.
    static PendingSignIn& shared();

    explicit PendingSignIn(QString filePath);

    const QString& filePath() const { return m_filePath; }

    // A sign-in starts now (a second start restarts the clock).
    void begin(const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Started less than kLifetime before `now`, and not yet taken.
    bool isPending(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Ends the pending sign-in; yields whether one was pending, that is whether the callback
    // that asks may sign in. One sign-in accepts one callback.
    bool take(const QDateTime& now = QDateTime::currentDateTimeUtc());

    void clear();

private:
    QString m_filePath;
};
