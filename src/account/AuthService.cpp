#include "account/AuthService.h"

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
    if (!KeychainHelper::shared().get(kTokenKey)) {
        return;
    }
    m_isAuthenticated = true;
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

QCoro::Task<void> AuthService::checkSession() {
    if (!KeychainHelper::shared().get(kTokenKey)) {
        setAuthenticated(false);
        co_return;
    }
    SessionVerdict verdict = SessionVerdict::signOut;
    std::optional<UserInfo> user;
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
    switch (verdict) {
        case SessionVerdict::confirmed:
            AppState::shared().setUser(std::move(user));
            break;
        case SessionVerdict::keep:
            break;
        case SessionVerdict::signOut:
            logout();
            break;
    }
}

void AuthService::logout() {
    QCoro::connect(KeychainHelper::shared().remove(kTokenKey), this, [] {});
    setAuthenticated(false);
    AppState::shared().setUser(std::nullopt);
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
    if (!Platform::get<DesktopServices>().openUrl(*page)) {
        PendingSignIn::shared().clear();
    }
}
