#pragma once

#include <filesystem>
#include <memory>

#include <QString>

#include "DevServerProcess.h"
#include "account/KeychainHelper.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "support/FakeCredentialStore.h"

namespace devserver::test {

// A development server with one account ("a@b.c", token "T") keeping its data in `dataDir`, and
// the client signed in to it: the token in an in-memory credential store, the server's address
// as the API base URL.
inline std::unique_ptr<DevServerProcess> startSignedInDevServer(
    const std::filesystem::path& dataDir) {
    auto server = std::make_unique<DevServerProcess>(
        dataDir, std::vector<std::string>{"--user", "a@b.c", "--token", "T"});
    auto store = std::make_shared<FakeCredentialStore>();
    store->items[{KeychainHelper::shared().service(), QStringLiteral("session_token")}] = "T";
    Platform::install<CredentialStore>(store);
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   QStringLiteral("http://127.0.0.1:%1").arg(server->apiPort()));
    return server;
}

}  // namespace devserver::test
