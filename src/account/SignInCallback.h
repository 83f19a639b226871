#pragma once

#include <optional>

#include <QString>

// The URL the web app sends the user back to after a browser sign-in:
// "quillnest://auth/callback?token=...".
namespace SignInCallback {

inline const QString kURL = QStringLiteral("quillnest://auth/callback");

// The session token a callback URL carries: the first query item named "token", percent-decoded.
// Nothing when the URL is not exactly the callback (scheme, host and path compared with their
// letter case), cannot be parsed, or has no token or an empty one.
std::optional<QString> tokenFrom(const QString& urlText);

}  // namespace SignInCallback
