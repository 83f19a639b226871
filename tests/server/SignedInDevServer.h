#pragma once

#include <filesystem>
#include <memory>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroNetworkReply>

#include "DevServerProcess.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"

namespace devserver::test {

// A development server with one account ("a@b.c", token "T") keeping its data in `dataDir`, and
// the client signed in to it: the token in an in-memory credential store, the server's address
// as the API base URL.
inline std::unique_ptr<DevServerProcess> startSignedInDevServer(
    const std::filesystem::path& dataDir, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--user", "a@b.c", "--token", "T"});
    auto server = std::make_unique<DevServerProcess>(dataDir, options);
    auto store = std::make_shared<FakeCredentialStore>();
    store->items[{KeychainHelper::shared().service(), QStringLiteral("session_token")}] = "T";
    Platform::install<CredentialStore>(store);
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   QStringLiteral("http://127.0.0.1:%1").arg(server->apiPort()));
    return server;
}

// A public GET on the web app (a share link), without the session: its status and body.
inline std::pair<int, QByteArray> fetchPublic(const QString& url) {
    auto fetch = [](QUrl address) -> QCoro::Task<std::pair<int, QByteArray>> {
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
            ApiClient::shared().network().get(QNetworkRequest(address)),
            [](QNetworkReply* r) { r->deleteLater(); });
        co_await reply.get();
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            reply->readAll()};
    };
    return testing_support::await(fetch(QUrl(url)));
}

}  // namespace devserver::test
