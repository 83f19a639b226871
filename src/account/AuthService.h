#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include "core/RetrySchedule.h"
#include "core/WireRecords.h"

// The sign-in state: the session token in the credential store, its check with the service,
// sign-out, and the API and web-app base addresses.
class AuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)

public:
    static inline const QString kTokenKey = QStringLiteral("session_token");
    static inline const QString kDefaultAppBaseURL = QStringLiteral("https://app.quillnest.app");

    // Created on first use: with a stored token the user counts as signed in at once and a
    // session check follows from the event loop.
    static AuthService& shared();

    bool isAuthenticated() const { return m_isAuthenticated; }
    void setAuthenticated(bool authenticated);

    // The API base URL, computed anew on every use from the "apiBaseURL" preference.
    static QString baseURL();
    // The web app's base URL, derived from baseURL().
    static QString appBaseURL();

    // The web app's public address of a share link.
    static QString shareLink(const QString& slug);

    // The rules behind the two properties, for any stored value.
    static QString baseURLFrom(const std::optional<QString>& stored);
    static QString appBaseURLFrom(const QString& baseURL);

    // What the "apiBaseURL" setting accepts: an http(s) URL with a host, or nothing (the
    // built-in address).
    static bool isUsableBaseURL(const QString& text);
    // "scheme://host:port" of a URL, the host in lower case and the port always given; empty
    // when it has no host.
    static QString originOf(const QString& url);

    // The stored session token, only while the API is the one it was obtained from: a token is
    // never sent to another service.
    static std::optional<QString> sessionToken();

    // Stores the token from a browser sign-in for the current API, then checks it.
    QCoro::Task<void> completeSignIn(QString token);

    // Confirms the token with the service and publishes the user. Never throws. A service that
    // cannot be reached (no answer, time-out, 5xx) keeps the token: a network blip must not
    // sign the user out; the user last confirmed stays shown and the check is repeated after
    // a growing wait until the service answers. Any other failure signs out.
    QCoro::Task<void> checkSession();

    // Deletes the token, clears the signed-in state and forgets what was loaded for the user.
    // Nothing is sent to the service.
    void logout();

    // The web app's sign-in page, told to send the user back to the callback URL; nothing when
    // no valid URL results.
    static std::optional<QUrl> signInPageURL();

    // Opens the sign-in page in the default browser and marks a browser sign-in as pending, so
    // that its callback is accepted. Returns at once; the callback arrives later (if ever).
    void loginWithBrowser();

    // Tests shorten the waits between checks while the service is out of reach.
    void setRetryDelays(RetrySchedule::Delays delays) { m_retries.setDelays(std::move(delays)); }

Q_SIGNALS:
    void isAuthenticatedChanged();
    // No browser could be opened: the user can open `page` by hand, the sign-in stays pending.
    void signInPageNotOpened(const QUrl& page);
    // A browser sign-in came back but could not be kept; `message` says why, for the user.
    void signInFailed(const QString& message);

private:
    AuthService();
    // The API address changed: signed in only where the token belongs.
    void followApiOrigin();
    // Signed out because the keyring could not be read: reads it again.
    QCoro::Task<void> askKeyringAgain();
    // The user last confirmed, kept across restarts; cleared with the sign-in.
    void rememberUser(const std::optional<UserInfo>& user);
    static std::optional<UserInfo> rememberedUser();
    void checkAgainLater();

    bool m_isAuthenticated = false;
    // The service has confirmed the current token since it was last out of reach.
    bool m_confirmed = false;
    int m_checking = 0;  // checks under way
    RetrySchedule m_retries;
    QTimer m_retryTimer;
};
