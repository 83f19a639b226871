/*
 * Runs the real program twice against a loopback HTTP server to check that a second start hands
 * its sign-in callback to the running first instance, and that the first instance handles a
 * callback given at launch. SetUp points the API base URL at the server, which answers every
 * request with the same signed-in user, and clears the keyring token. The tests then watch the
 * Authorization header of the server's recorded requests and read back what the program left in
 * the keyring.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "account/PendingSignIn.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"

#include "ProgramProcess.h"

namespace {

using testing_support::LoopbackHttpServer;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The real program, twice, with the service on a loopback server.
class ProgramInstances : public testing::Test {
protected:
    void SetUp() override {
        Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
        // Clearing the token first means a token left by an earlier test cannot pass for one the
        // program writes now.
        testing_support::await(KeychainHelper::shared().remove(AuthService::kTokenKey));
        server.respond(
            {200, R"({"success":true,"data":{"id":"u1","email":"a@b.c","plan":"pro"}})"});
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        QFile::setPermissions(program.runtime.path(), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        // The offscreen platform lets the program run with no display to draw on.
        program.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void startFirst(const QStringList& arguments) { ASSERT_TRUE(program.startFirst(arguments)); }

    int runSecond(const QStringList& arguments) { return program.runLater(arguments).exitCode; }

    // What the program left in the keyring (this process keeps its own answers).
    static std::optional<QString> storedToken() {
        // get alone answers from this process's cache, so refresh reads the keyring again to see
        // what the program wrote.
        testing_support::await(KeychainHelper::shared().refresh(AuthService::kTokenKey));
        return KeychainHelper::shared().get(AuthService::kTokenKey);
    }

    bool signedInWith(const QByteArray& token) {
        return waitUntil(
            [&] {
                // Only the newest request counts: this holds once the program's latest call
                // carries exactly "Bearer " plus this token.
                return !server.requests().isEmpty() &&
                       server.requests().last().header("Authorization") == "Bearer " + token;
            },
            10s);
    }

    LoopbackHttpServer server;
    ProgramProcess program;
};

TEST_F(ProgramInstances, ASecondStartHandsItsCallbackToTheRunningProgram) {
    startFirst({});
    PendingSignIn::shared().begin();

    EXPECT_EQ(runSecond({QStringLiteral("quillnest://auth/callback?token=tok-e2e")}), 0);
    EXPECT_TRUE(signedInWith("tok-e2e"));
    EXPECT_EQ(storedToken(), std::optional<QString>(QStringLiteral("tok-e2e")));
    // A plain second start only brings the window up.
    EXPECT_EQ(runSecond({}), 0);
    EXPECT_EQ(program.first.state(), QProcess::Running);
}

TEST_F(ProgramInstances, ACallbackThatStartsTheProgramIsHandledOnceItRuns) {
    PendingSignIn::shared().begin();
    startFirst({QStringLiteral("quillnest://auth/callback?token=tok-cold")});
    EXPECT_TRUE(signedInWith("tok-cold"));
}

TEST_F(ProgramInstances, ACallbackWithoutAPendingSignInIsIgnored) {
    startFirst({});
    // The ignored link still ends the second start with exit code 0; only the missing token and
    // the empty request list show it was refused.
    EXPECT_EQ(runSecond({QStringLiteral("quillnest://auth/callback?token=planted")}), 0);
    // A plain start afterwards proves the link was taken and processed before it.
    EXPECT_EQ(runSecond({}), 0);
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
