/*
 * Extracts the session token from a callback URL in two passes. The first is a text check of the
 * scheme and host with their exact letter case. The second is a strict QUrl parse that checks the
 * scheme, the host and the decoded path before the query is read.
 */
#include "account/SignInCallback.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace SignInCallback {

namespace {

// QUrl lowercases the scheme and the host, so their letter case is checked on the text itself.
bool hasExactSchemeAndHost(const QString& text) {
    static const QString prefix = QStringLiteral("quillnest://");
    if (!text.startsWith(prefix)) {
        return false;
    }
    QString authority = text.mid(prefix.size());
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    authority.truncate(end < 0 ? authority.size() : end);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? authority : authority.left(colon)) == QLatin1String("auth");
}

}  // namespace

std::optional<QString> tokenFrom(const QString& urlText) {
    if (!hasExactSchemeAndHost(urlText)) {
        return std::nullopt;
    }
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("quillnest") ||
        url.host() != QLatin1String("auth") ||
        url.path(QUrl::FullyDecoded) != QLatin1String("/callback")) {
        return std::nullopt;
    }
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("token")) {
            // Only the first token item counts: a later non-empty one does not make up for an
            // empty first one.
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        }
    }
    return std::nullopt;
}

}  // namespace SignInCallback
