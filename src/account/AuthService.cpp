#include "account/AuthService.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include "account/KeychainHelper.h"
#include "account/PendingSignIn.h"
#include "account/SignInCallback.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"
#include "core/Preferences.h"
#include "platform/DesktopServices.h"
#include "platform/Platform.h"

namespace {

QString trimSlashes(QString text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('/')) {
        ++start;
    }
    while (end > start && text.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return text.mid(start, end - start);
}

enum class SessionVerdict { confirmed, keep, signOut };

}  // namespace

AuthService& AuthService::shared() {
    static AuthService* instance = new AuthService;
    return *instance;
}

AuthService::AuthService() {
    // A keyring that was locked (or not yet running) when the program started is asked again
    // when the user comes back to the program, perhaps having unlocked it.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) {
                        QCoro::connect(askKeyringAgain(), this, [] {});
                    }
                });
    }
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == Preferences::apiBaseURLKey) {
            followApiOrigin();
        }
    });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this,
            [this] { QCoro::connect(checkSession(), this, [] {}); });
    // Out of reach: the session check doubles as the probe that notices the service is back.
    // Back: the user is confirmed at once.
    connect(&ApiClient::shared(), &ApiClient::serviceReachableChanged, this, [this] {
        if (!m_isAuthenticated) {
            return;
        }
        if (!ApiClient::shared().isServiceReachable()) {
            m_confirmed = false;
            checkAgainLater();
        } else if (!m_confirmed && !m_checking) {
            m_retryTimer.stop();
            QCoro::connect(checkSession(), this, [] {});
        }
    });
    if (!sessionToken()) {
        return;
    }
    m_isAuthenticated = true;
    AppState::shared().setUser(rememberedUser());
    // After creation has returned, so whoever created us is fully set up first.
    QTimer::singleShot(0, this, [this] { checkSession(); });
}

void AuthService::setAuthenticated(bool authenticated) {
    m_isAuthenticated = authenticated;
    Q_EMIT isAuthenticatedChanged();
}

QString AuthService::baseURL() {
    return baseURLFrom(Preferences::shared().string(Preferences::apiBaseURLKey));
}

QString AuthService::baseURLFrom(const std::optional<QString>& stored) {
    return trimSlashes(stored.value_or(Preferences::defaultApiBaseURL).trimmed());
}

QString AuthService::appBaseURL() {
    return appBaseURLFrom(baseURL());
}

QString AuthService::shareLink(const QString& slug) {
    return appBaseURL() + QStringLiteral("/s/") + slug;
}

QString AuthService::appBaseURLFrom(const QString& baseURL) {
    QUrl url(baseURL, QUrl::StrictMode);
    if (!url.isValid()) {
        return kDefaultAppBaseURL;
    }
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.host().isEmpty()) {
        const QString host = url.host().toLower();
        if (host.startsWith(QLatin1String("api."))) {
            url.setHost(QLatin1String("app.") + host.mid(4));
        } else if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")) {
            url.setPort(5173);
        }
    }
    const QString text = url.toString();
    return text.isEmpty() || !url.isValid() ? kDefaultAppBaseURL : trimSlashes(text);
}

bool AuthService::isUsableBaseURL(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return true;
    }
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString AuthService::originOf(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return {};
    }
    const int defaultPort = parsed.scheme() == QLatin1String("https") ? 443 : 80;
    return parsed.scheme().toLower() + QStringLiteral("://") + parsed.host().toLower() +
           QLatin1Char(':') + QString::number(parsed.port(defaultPort));
}

std::optional<QString> AuthService::sessionToken() {
    std::optional<QString> token = KeychainHelper::shared().get(kTokenKey);
    const QString origin = originOf(baseURL());
    if (!token || origin.isEmpty()) {
        return std::nullopt;
    }
    Preferences& preferences = Preferences::shared();
    // A sign-in kept from before origins were remembered belongs to the address in use.
    if (!preferences.contains(Preferences::sessionOriginKey)) {
        preferences.setValue(Preferences::sessionOriginKey, origin);
    }
    if (preferences.string(Preferences::sessionOriginKey) != origin) {
        return std::nullopt;
    }
    return token;
}

QCoro::Task<void> AuthService::completeSignIn(QString token) {
    // The origin first: no request may carry the new token to an address it was not made for.
    Preferences& preferences = Preferences::shared();
    const std::optional<QString> previousOrigin = preferences.string(Preferences::sessionOriginKey);
    preferences.setValue(Preferences::sessionOriginKey, originOf(baseURL()));
    const CredentialWrite stored = co_await KeychainHelper::shared().set(token, kTokenKey);
    if (!stored.ok) {
        // The token kept from before still belongs where it did.
        if (previousOrigin) {
            preferences.setValue(Preferences::sessionOriginKey, *previousOrigin);
        }
        const QString message =
            QStringLiteral("Could not store the sign-in in the keyring: ") + stored.failure;
        AppState::shared().setStatusMessage(message);
        Q_EMIT signInFailed(message);
        co_return;
    }
    setAuthenticated(true);
    co_await checkSession();
}

QCoro::Task<void> AuthService::askKeyringAgain() {
    const CredentialRead::Status before = KeychainHelper::shared().read(kTokenKey).status;
    if (m_isAuthenticated || (before != CredentialRead::Status::locked &&
                              before != CredentialRead::Status::unavailable)) {
        co_return;
    }
    co_await KeychainHelper::shared().refresh(kTokenKey);
    if (!m_isAuthenticated && sessionToken()) {
        setAuthenticated(true);
        co_await checkSession();
    }
}

void AuthService::followApiOrigin() {
    const bool belongs = sessionToken().has_value();
    if (belongs == m_isAuthenticated) {
        return;
    }
    setAuthenticated(belongs);
    if (belongs) {
        QCoro::connect(checkSession(), this, [] {});
    } else {
        // What was loaded from the other service does not belong to this one.
        AppState::shared().clearUserData();
    }
}

QCoro::Task<void> AuthService::checkSession() {
    const std::optional<QString> checked = sessionToken();
    if (!checked) {
        setAuthenticated(false);
        co_return;
    }
    SessionVerdict verdict = SessionVerdict::signOut;
    std::optional<UserInfo> user;
    ++m_checking;
    try {
        // Only the Authorization header: this request carries no JSON.
        const ApiClient::Reply reply =
            co_await ApiClient::shared().send(QByteArrayLiteral("GET"), QStringLiteral("/auth/me"));
        if (reply.status == 200) {
            user = decodeJson<ApiResponse<UserInfo>>(reply.body).data;
            verdict = user ? SessionVerdict::confirmed : SessionVerdict::signOut;
        } else if (reply.status >= 500 && reply.status <= 599) {
            verdict = SessionVerdict::keep;
        }
    } catch (const TransportError&) {
        verdict = SessionVerdict::keep;
    } catch (const ApiClientError&) {
        // Refused before sending (bad or insecure URL): the service never judged the token.
        verdict = SessionVerdict::keep;
    } catch (const DecodingError&) {
        verdict = SessionVerdict::signOut;  // an answer that does not decode
    }
    --m_checking;
    // The answer is about the token that was checked: after a sign-in or sign-out meanwhile it
    // says nothing about the session there is now.
    if (sessionToken() != checked) {
        co_return;
    }
    switch (verdict) {
        case SessionVerdict::confirmed:
            m_confirmed = true;
            m_retries.reset();
            m_retryTimer.stop();
            rememberUser(user);
            AppState::shared().setUser(std::move(user));
            break;
        case SessionVerdict::keep:
            checkAgainLater();
            break;
        case SessionVerdict::signOut:
            logout();
            break;
    }
}

void AuthService::checkAgainLater() {
    if (m_isAuthenticated && !m_retryTimer.isActive()) {
        m_retryTimer.start(m_retries.next());
    }
}

void AuthService::rememberUser(const std::optional<UserInfo>& user) {
    if (!user) {
        Preferences::shared().remove(Preferences::lastUserKey);
        return;
    }
    QJsonObject json{{QStringLiteral("id"), user->id},
                     {QStringLiteral("email"), user->email},
                     {QStringLiteral("plan"), user->plan}};
    if (user->name) {
        json.insert(QStringLiteral("name"), *user->name);
    }
    Preferences::shared().setValue(
        Preferences::lastUserKey,
        QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

std::optional<UserInfo> AuthService::rememberedUser() {
    const std::optional<QString> stored = Preferences::shared().string(Preferences::lastUserKey);
    if (!stored) {
        return std::nullopt;
    }
    try {
        return UserInfo::fromJson(JsonFields(QJsonDocument::fromJson(stored->toUtf8()).object(),
                                             Preferences::lastUserKey));
    } catch (const DecodingError&) {
        return std::nullopt;  // written by something else: the service will tell again
    }
}

void AuthService::logout() {
    // A locked keyring reports the token removed while it keeps it: the origin it belongs to goes
    // too, so a token left behind is never used again. A sign-in sets the origin anew.
    Preferences::shared().setValue(Preferences::sessionOriginKey, QString());
    QCoro::connect(KeychainHelper::shared().remove(kTokenKey), this, [] {});
    m_retryTimer.stop();
    m_confirmed = false;
    rememberUser(std::nullopt);
    setAuthenticated(false);
    // Nothing of this user may show up for the next one.
    AppState::shared().clearUserData();
}

std::optional<QUrl> AuthService::signInPageURL() {
    const QString text = appBaseURL() + QStringLiteral("/login?callbackURL=") +
                         encodeQueryValue(SignInCallback::kURL);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

void AuthService::loginWithBrowser() {
    const std::optional<QUrl> page = signInPageURL();
    if (!page) {
        return;
    }
    // Pending before the browser opens: the callback may come back quickly.
    PendingSignIn::shared().begin();
    QCoro::connect(Platform::get<DesktopServices>().openInBrowser(*page), this,
                   [this, page = *page](bool opened) {
                       if (!opened) {
                           Q_EMIT signInPageNotOpened(page);
                       }
                   });
}
