/*
 * Tests AuthService in two ways. The first is how the API and web-app addresses derive from a
 * stored base URL. The second is how the session check against a loopback HTTP server keeps or
 * deletes the token in the desktop keyring and publishes the user to AppState. Each session test
 * installs the keyring store, points the preferences at the server and stores tok-42 before the
 * shared service is first used. Scripted responses, handlers and delays drive the outcomes. await
 * and waitUntil run the event loop until tasks finish or conditions hold.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

#include <QCoroTimer>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

namespace {

using testing_support::await;
using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using testing_support::waitUntil;

struct UrlCase {
    const char* stored;  // nullptr: no stored value
    const char* baseURL;
    const char* appBaseURL;
};
// Names each case in failure output by its stored text, or <absent> when there is none.
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << (c.stored ? c.stored : "<absent>");
}

class BaseUrlRules : public testing::TestWithParam<UrlCase> {};

TEST_P(BaseUrlRules, DeriveTheApiAndWebAppAddresses) {
    const UrlCase& c = GetParam();
    const std::optional<QString> stored =
        c.stored ? std::optional<QString>(QString::fromUtf8(c.stored)) : std::nullopt;
    const QString base = AuthService::baseURLFrom(stored);
    EXPECT_EQ(base, QString::fromUtf8(c.baseURL));
    EXPECT_EQ(AuthService::appBaseURLFrom(base), QString::fromUtf8(c.appBaseURL));
}

INSTANTIATE_TEST_SUITE_P(
    AuthService, BaseUrlRules,
    testing::Values(
        UrlCase{nullptr, "https://api.quillnest.app", "https://app.quillnest.app"},
        UrlCase{" https://api.example.com/v1/ \n", "https://api.example.com/v1",
                "https://app.example.com"},
        UrlCase{"https://API.Example.COM", "https://API.Example.COM", "https://app.example.com"},
        UrlCase{"http://localhost:8787/api", "http://localhost:8787/api", "http://localhost:5173"},
        UrlCase{"http://127.0.0.1:8787", "http://127.0.0.1:8787", "http://127.0.0.1:5173"},
        UrlCase{"http://127.0.0.2:8787", "http://127.0.0.2:8787", "http://127.0.0.2:8787"},
        UrlCase{"https://cloud.example.org:8443/base?x=1#f",
                "https://cloud.example.org:8443/base?x=1#f", "https://cloud.example.org:8443"},
        UrlCase{"//", "", "https://app.quillnest.app"},
        UrlCase{"http://exa mple.com", "http://exa mple.com", "https://app.quillnest.app"}),
    [](const testing::TestParamInfo<UrlCase>& row) { return "case" + std::to_string(row.index); });

// The session check against a loopback service, with the token in the real keyring of the
// test session. Each test runs in its own process, so AuthService is created afresh.
class SessionCheck : public testing::Test {
protected:
    void SetUp() override {
        // The real keyring store is installed before anything reads the token, so the service
        // created later finds it.
        Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        // The token is stored before AuthService::shared is first called, because creation alone
        // decides the starting signed-in state from it.
        await(KeychainHelper::shared().set(QStringLiteral("tok-42"), AuthService::kTokenKey));
    }

    static std::optional<QString> storedToken() {
        return KeychainHelper::shared().get(AuthService::kTokenKey);
    }

    LoopbackHttpServer server;
};

constexpr const char* kUser = R"({"id":"u1","email":"a@b.c","plan":"free"})";

// One scripted answer to the session check, with what should follow: whether the token survives
// and whether a user reaches AppState.
struct SessionCase {
    const char* name;
    int status;
    QByteArray body;
    bool dropConnection;
    bool keepsToken;
    bool publishesUser;
};
void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionOutcome : public SessionCheck, public testing::WithParamInterface<SessionCase> {};

TEST_P(SessionOutcome, KeepsOrDeletesTheToken) {
    const SessionCase& c = GetParam();
    ScriptedResponse answer{c.status, c.body};
    answer.dropConnection = c.dropConnection;
    server.respond(answer);
    AuthService& auth = AuthService::shared();
    // Signed in from the mere presence of the token, before any answer.
    EXPECT_TRUE(auth.isAuthenticated());

    await(auth.checkSession());

    // Creation scheduled a check of its own as well; every request must look the same.
    ASSERT_GE(server.requests().size(), 1);
    // Every recorded request is checked, including the one scheduled at creation. Each must be a
    // GET to /auth/me with the bearer token and no Content-Type.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/auth/me");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-42");
        EXPECT_FALSE(request.hasHeader("Content-Type"));
    }
    if (c.keepsToken) {
        EXPECT_TRUE(auth.isAuthenticated());
        EXPECT_EQ(storedToken(), std::optional<QString>(QStringLiteral("tok-42")));
    } else {
        EXPECT_FALSE(auth.isAuthenticated());
        // Deletion from the keyring can finish after the state change, so it is polled.
        EXPECT_TRUE(waitUntil([] { return !storedToken().has_value(); }));
    }
    EXPECT_EQ(AppState::shared().user().has_value(), c.publishesUser);
    if (c.publishesUser) {
        EXPECT_EQ(AppState::shared().user()->email, QStringLiteral("a@b.c"));
    }
}

// By these cases, a user in data is enough even with success false. Null data, non-JSON, 401 and
// 404 delete the token. A 500, a 503 and a dropped connection keep the token but publish no user.
INSTANTIATE_TEST_SUITE_P(
    AuthService, SessionOutcome,
    testing::Values(
        SessionCase{"ok", 200, QByteArray(R"({"success":true,"data":)") + kUser + "}", false, true,
                    true},
        SessionCase{"success_false_with_data", 200,
                    QByteArray(R"({"success":false,"data":)") + kUser + "}", false, true, true},
        SessionCase{"data_null", 200, R"({"success":true,"data":null})", false, false, false},
        SessionCase{"not_json", 200, "<html>", false, false, false},
        SessionCase{"rejected_401", 401, R"({"success":false})", false, false, false},
        SessionCase{"not_found_404", 404, "", false, false, false},
        SessionCase{"server_error_500", 500, "", false, true, false},
        SessionCase{"unavailable_503", 503, "", false, true, false},
        SessionCase{"no_answer", 200, "", true, true, false}),
    [](const testing::TestParamInfo<SessionCase>& row) { return std::string(row.param.name); });

TEST_F(SessionCheck, StartsSignedInAndChecksFromTheEventLoop) {
    server.respond({200, QByteArray(R"({"success":true,"data":)") + kUser + "}"});
    AuthService& auth = AuthService::shared();
    EXPECT_TRUE(auth.isAuthenticated());
    // Creation only schedules its check on the event loop, so no request has arrived yet.
    EXPECT_TRUE(server.requests().isEmpty());  // not before creation has returned
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SessionCheck, OutOfReachAtStartTheLastUserStaysAndIsCheckedAgainUntilTheServiceAnswers) {
    Preferences::shared().setValue(Preferences::lastUserKey,
                                   QStringLiteral(R"({"id":"u1","email":"a@b.c","name":"Ada",)"
                                                  R"("plan":"free"})"));
    bool up = false;
    // Every request gets the same upgraded user, but the connection is dropped until up is set.
    server.setHandler([&](const testing_support::RecordedRequest&) {
        ScriptedResponse answer{
            200,
            R"({"success":true,"data":{"id":"u1","email":"a@b.c","name":"Ada L.","plan":"pro"}})"};
        answer.dropConnection = !up;
        return answer;
    });
    AuthService& auth = AuthService::shared();
    // A single 100 ms retry delay makes repeated checks arrive within the waits below.
    auth.setRetryDelays({std::chrono::milliseconds(100)});
    // The last user saved in the preferences is published before any answer arrives.
    ASSERT_TRUE(AppState::shared().user().has_value());
    EXPECT_EQ(AppState::shared().user()->name, QStringLiteral("Ada"));

    // Several checks go unanswered; nothing of the sign-in is lost meanwhile.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 3; }));
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_FALSE(ApiClient::shared().isServiceReachable());
    EXPECT_EQ(AppState::shared().user()->name, QStringLiteral("Ada"));

    up = true;
    ASSERT_TRUE(waitUntil([] { return AppState::shared().user()->plan == QLatin1String("pro"); }));
    EXPECT_TRUE(ApiClient::shared().isServiceReachable());
    EXPECT_TRUE(Preferences::shared().string(Preferences::lastUserKey)->contains(u"Ada L."));
    // Confirmed: no more checks.
    const qsizetype checks = server.requests().size();
    // 400 ms spans several retry periods, so an unchanged request count shows the retries stopped.
    await(QCoro::sleepFor(std::chrono::milliseconds(400)));
    EXPECT_EQ(server.requests().size(), checks);

    auth.logout();
    EXPECT_FALSE(Preferences::shared().contains(Preferences::lastUserKey));
}

TEST_F(SessionCheck, LogoutDeletesTheTokenAndForgetsTheUserAndTheirLists) {
    AppState::shared().setUser(
        UserInfo{QStringLiteral("u"), QStringLiteral("e"), {}, QStringLiteral("p")});
    AppState::shared().setNotes({NoteItem{QStringLiteral("n"), {}, {}, false, {}, {}, {}}});
    AuthService& auth = AuthService::shared();
    // The spy shows that logout announces the change exactly once.
    QSignalSpy changed(&auth, &AuthService::isAuthenticatedChanged);

    auth.logout();

    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(AppState::shared().user().has_value());
    EXPECT_TRUE(AppState::shared().notes().isEmpty());
    EXPECT_TRUE(waitUntil([] { return !storedToken().has_value(); }));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SessionCheck, AnAnswerAboutAnEarlierTokenLeavesANewSignInAlone) {
    ScriptedResponse slow{401, R"({"success":false})"};
    // The 401 arrives 300 ms late, after tok-new is stored, so it concerns tok-42 only and must
    // not sign out.
    slow.delay = std::chrono::milliseconds(300);
    server.respond(slow);
    AuthService& auth = AuthService::shared();
    QCoro::Task<void> check = auth.checkSession();  // for tok-42
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    await(KeychainHelper::shared().set(QStringLiteral("tok-new"), AuthService::kTokenKey));
    await(std::move(check));
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_EQ(storedToken(), QStringLiteral("tok-new"));
}

TEST_F(SessionCheck, TheTokenGoesOnlyToTheServiceItWasObtainedFrom) {
    const QByteArray answer = QByteArray(R"({"success":true,"data":)") + kUser + "}";
    server.respond({200, answer});
    LoopbackHttpServer other;
    other.respond({200, answer});
    AuthService& auth = AuthService::shared();
    ASSERT_TRUE(auth.isAuthenticated());
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-42");

    // Another service: signed out there, and nothing of the token reaches it.
    Preferences::shared().setValue(Preferences::apiBaseURLKey, other.baseUrl());
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_FALSE(AppState::shared().user().has_value());
    await(auth.checkSession());
    // Across the check and this direct request, only one request reaches the other service, and it
    // carries no Authorization header.
    await(ApiClient::shared().send(QByteArrayLiteral("GET"), QStringLiteral("/auth/me")));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests().last().hasHeader("Authorization"));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-42"));

    // Back to the service the token came from: signed in again.
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   server.baseUrl() + QStringLiteral("/"));
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-42");
}

TEST_F(SessionCheck, WithoutTokenTheCheckOnlySignsOut) {
    await(KeychainHelper::shared().remove(AuthService::kTokenKey));
    AuthService& auth = AuthService::shared();
    EXPECT_FALSE(auth.isAuthenticated());
    // Forcing the flag on shows that the check, finding no token, turns it off without sending any
    // request.
    auth.setAuthenticated(true);
    await(auth.checkSession());
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
