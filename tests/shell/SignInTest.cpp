/*
 * Tests the browser sign-in from the callback link to the signed-in window. The checks cover how a
 * callback link is parsed, the on-disk pending-sign-in record that decides whether a callback is
 * accepted, opening the browser with a copy-link fallback, and what the app does with an accepted
 * token. A callback counts only while a record begun by loginWithBrowser or begin() is live, and
 * take() uses that record up, so one sign-in admits one token. The BrowserSignIn tests run on
 * ShellFixture, whose desktop, credentials and server members the tests steer and then inspect for
 * opened URLs, stored items and sent requests.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "account/PendingSignIn.h"
#include "account/SignInCallback.h"
#include "core/AppState.h"
#include "platform/Pasteboard.h"
#include "platform/linux/QtDesktopServices.h"
#include "shell/DesktopLoginView.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"

#include "ShellFixture.h"

namespace {

using testing_support::ScriptedResponse;
using testing_support::waitUntil;

// One row of the callback table: the link and the token tokenFrom must return, with nullptr
// meaning the link must be rejected; name becomes the generated test's suffix.
struct CallbackCase {
    const char* name;
    const char* url;
    const char* token;  // nullptr: ignored
};
// gtest calls this overload to print a failing parameter, so a failure shows the link instead of
// the struct's raw bytes.
void PrintTo(const CallbackCase& c, std::ostream* out) {
    *out << c.url;
}

class CallbackTable : public testing::TestWithParam<CallbackCase> {};

// Comparing whole optionals makes a wrong token and a wrongly accepted link both show up in the
// failure message.
TEST_P(CallbackTable, TakesTheFirstNonEmptyTokenOfTheExactCallback) {
    const CallbackCase& c = GetParam();
    const std::optional<QString> token = SignInCallback::tokenFrom(QString::fromUtf8(c.url));
    if (c.token == nullptr) {
        EXPECT_EQ(token, std::nullopt);
    } else {
        EXPECT_EQ(token, std::optional<QString>(QString::fromUtf8(c.token)));
    }
}

// The rows pin these rules. Scheme, host and path must match exactly and case-sensitively, with no
// trailing slash. The first token item wins even when it is empty, so empty_first_token yields
// nothing rather than "b". Values are percent-decoded, but '+' stays '+', so a%2Bb%20c+d becomes
// "a+b c+d". A fragment is dropped. A link with a space and a bad escape is rejected as a whole.
INSTANTIATE_TEST_SUITE_P(
    SignInCallback, CallbackTable,
    testing::Values(
        CallbackCase{"plain", "quillnest://auth/callback?token=tok-1", "tok-1"},
        CallbackCase{"other_item_first", "quillnest://auth/callback?state=x&token=tok-2", "tok-2"},
        CallbackCase{"first_of_two", "quillnest://auth/callback?token=one&token=two", "one"},
        CallbackCase{"percent_decoded", "quillnest://auth/callback?token=a%2Bb%20c+d", "a+b c+d"},
        CallbackCase{"fragment_ignored", "quillnest://auth/callback?token=t#frag", "t"},
        CallbackCase{"empty_token", "quillnest://auth/callback?token=", nullptr},
        CallbackCase{"empty_first_token", "quillnest://auth/callback?token=&token=b", nullptr},
        CallbackCase{"token_without_value", "quillnest://auth/callback?token", nullptr},
        CallbackCase{"no_query", "quillnest://auth/callback", nullptr},
        CallbackCase{"token_in_name_only", "quillnest://auth/callback?tokens=x", nullptr},
        CallbackCase{"scheme_case", "QUILLNEST://auth/callback?token=t", nullptr},
        CallbackCase{"host_case", "quillnest://AUTH/callback?token=t", nullptr},
        CallbackCase{"path_case", "quillnest://auth/Callback?token=t", nullptr},
        CallbackCase{"other_path", "quillnest://auth/other?token=t", nullptr},
        CallbackCase{"trailing_slash", "quillnest://auth/callback/?token=t", nullptr},
        CallbackCase{"other_host", "quillnest://evil/callback?token=t", nullptr},
        CallbackCase{"other_scheme", "https://auth/callback?token=t", nullptr},
        CallbackCase{"not_a_url", "quillnest://auth/callback?token=t t%zz", nullptr},
        CallbackCase{"empty", "", nullptr}),
    [](const testing::TestParamInfo<CallbackCase>& row) { return std::string(row.param.name); });

// The state/ subfolder is not made here, so begin() has to create it for the later reads in these
// tests to find the record.
class PendingRule : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("state/pending-sign-in"));
    // A fixed UTC instant, so every expiry check below uses explicit times rather than the wall
    // clock.
    QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(PendingRule, LastsFifteenMinutesAndSurvivesARestart) {
    PendingSignIn(path).begin(start);
    // A fresh object reads what the earlier program run wrote.
    const PendingSignIn later(path);
    // The record is pending from start up to, but not including, start plus 15 minutes: at 14:59
    // it is pending, at exactly 900 s it is not, and 60 s before start (a clock set back) it is
    // not either.
    EXPECT_TRUE(later.isPending(start));
    EXPECT_TRUE(later.isPending(start.addSecs(14 * 60 + 59)));
    EXPECT_FALSE(later.isPending(start.addSecs(15 * 60)));
    EXPECT_FALSE(later.isPending(start.addSecs(-60)));  // clock set back
    // Masking the group and other read bits must leave no permissions: the record is private to
    // its user.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(PendingRule, OneSignInAcceptsOneCallback) {
    PendingSignIn pending(path);
    EXPECT_FALSE(pending.take(start));  // never started
    pending.begin(start);
    // take() at 30 s succeeds and deletes the record, so the take one second later fails and the
    // file no longer exists.
    EXPECT_TRUE(pending.take(start.addSecs(30)));
    EXPECT_FALSE(pending.take(start.addSecs(31)));
    EXPECT_FALSE(QFile::exists(path));
}

// A record whose contents cannot be read as a start time counts as not pending rather than
// failing.
TEST_F(PendingRule, AnUnreadableRecordIsNotPending) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("yesterday");
    file.close();
    EXPECT_FALSE(PendingSignIn(path).isPending(start));
}

using BrowserSignIn = ShellFixture;

// With the API base set as below, loginWithBrowser must open exactly one URL, the sign-in page
// pinned here with the callback link as callbackURL, and must leave a pending record.
TEST_F(BrowserSignIn, OpensTheWebAppsSignInPageAndMarksTheSignInPending) {
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   QStringLiteral("http://localhost:8787/api"));
    AuthService::shared().loginWithBrowser();
    ASSERT_EQ(desktop->opened.size(), 1);
    // Compared fully encoded, the pinned string keeps the callback's ':' and '/' unescaped inside
    // the query.
    EXPECT_EQ(desktop->opened.first().toString(QUrl::FullyEncoded),
              QStringLiteral("http://localhost:5173/login?callbackURL=quillnest://auth/callback"));
    EXPECT_TRUE(PendingSignIn::shared().isPending());
}

// xdg-open tells by its exit status whether it found a browser; a stand-in plays it here.
TEST(DesktopBrowser, OpeningTellsWhetherABrowserWasFound) {
    QTemporaryDir bin;
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    const QByteArray path = qgetenv("PATH");
    // Putting the temporary folder first on PATH makes the script written there the xdg-open that
    // gets run.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    QtDesktopServices desktop;
    // A non-zero status (3) must report no browser and status 0 must report one; the status is
    // streamed to tell the two rounds apart on failure.
    for (const auto& [status, opened] : {std::pair{3, false}, std::pair{0, true}}) {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script is rewritten each round with the status it exits with; owner read, write and
        // execute let the shell run it.
        script.write("#!/bin/sh\nexit " + QByteArray::number(status) + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        EXPECT_EQ(
            testing_support::await(desktop.openInBrowser(QUrl(QStringLiteral("https://a.b")))),
            opened)
            << status;
    }
    // Puts PATH back for the tests that follow.
    qputenv("PATH", path);
}

// The fallback starts hidden. When the desktop refuses to open, the click still tries exactly one
// URL and then reveals the fallback. Its link field holds that same fully encoded URL, and Copy
// puts exactly that text on the pasteboard.
TEST_F(BrowserSignIn, WithoutABrowserTheSignInViewOffersTheLinkToCopy) {
    auto pasteboard = std::make_shared<FakePasteboard>();
    // The copy button writes to whichever pasteboard is installed, so this one can be read back
    // below.
    Platform::install<Pasteboard>(pasteboard);
    DesktopLoginView view;
    auto* fallback = view.findChild<QWidget*>(QStringLiteral("signInLinkFallback"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->isHidden());

    // Makes the desktop report that no browser opened the URL.
    desktop->accept = false;
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
    EXPECT_EQ(desktop->opened.size(), 1);
    EXPECT_FALSE(fallback->isHidden());
    const QString link = view.findChild<QLineEdit*>(QStringLiteral("signInLink"))->text();
    EXPECT_EQ(link, desktop->opened.first().toString(QUrl::FullyEncoded));
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("copySignInLinkButton")),
                      Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), std::optional<QString>(link));
    // Opened by hand, its callback is still welcome.
    EXPECT_TRUE(PendingSignIn::shared().isPending());
}

// Body of a successful user lookup that the server answers with in the tests that complete a
// sign-in.
constexpr const char* kUser = R"({"success":true,"data":{"id":"u1","email":"a@b.c","plan":"pro"}})";

// Reads the token under the same service and kTokenKey that AuthService stores it under.
std::optional<QString> storedToken() {
    return KeychainHelper::shared().get(AuthService::kTokenKey);
}

// With no keyring, a valid pending callback must show the keyring error in loginError and as the
// app status message, stay signed out, send nothing to the server, and still bring up the main
// window.
TEST_F(BrowserSignIn, AKeyringThatCannotKeepTheSignInSaysSoAndLeavesTheProgramUsable) {
    AppDelegate& delegate = launch();
    DesktopLoginView view;
    credentials->unavailable = true;
    PendingSignIn::shared().begin();
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=tok-9")});

    auto* failure = view.findChild<QLabel*>(QStringLiteral("loginError"));
    // The callback is handled asynchronously, so the test waits for the label instead of checking
    // it at once.
    ASSERT_TRUE(waitUntil([&] { return !failure->isHidden(); }));
    EXPECT_EQ(failure->text(),
              QStringLiteral("Could not store the sign-in in the keyring: no keyring is running"));
    EXPECT_EQ(AppState::shared().statusMessage(), failure->text());
    EXPECT_FALSE(AuthService::shared().isAuthenticated());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return app->mainWindow().isVisible(); }));
}

// A token is stored but the keyring is locked, so AuthService starts signed out. Once the keyring
// is unlocked, activating a window must read it again, sign in and fetch the user with the stored
// token.
TEST_F(BrowserSignIn, AKeyringLockedAtStartIsAskedAgainWhenTheProgramIsActivated) {
    server.respond({200, kUser});
    credentials->items[{KeychainHelper::shared().service(), AuthService::kTokenKey}] = "tok-7";
    credentials->locked = true;
    AuthService& auth = AuthService::shared();
    EXPECT_FALSE(auth.isAuthenticated());
    // Baseline for proving that sessionToken() below makes no keyring read while the keyring stays
    // locked.
    const int readsAtStart = credentials->reads;
    // Requests do not go back to the keyring while it stays locked.
    EXPECT_EQ(AuthService::sessionToken(), std::nullopt);
    EXPECT_EQ(credentials->reads, readsAtStart);

    credentials->locked = false;  // the user unlocked it elsewhere
    QWidget window;
    window.show();
    window.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return auth.isAuthenticated(); }));
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    // The last request is the user lookup, made with the token that was read after unlocking.
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-7");
}

// Order matters here. tok-9 must be stored and isAuthenticated must become true before any request
// reaches the server. Then exactly one request, carrying Bearer tok-9, loads the user, and the
// pending record is used up.
TEST_F(BrowserSignIn, APendingCallbackStoresTheTokenChecksItAndShowsTheWindow) {
    server.respond({200, kUser});
    AppDelegate& delegate = launch();
    AuthService& auth = AuthService::shared();
    PendingSignIn::shared().begin();
    bool authenticatedBeforeCheck = false;
    // Notes whether any change of isAuthenticated saw true while the server had no requests yet;
    // the || keeps the flag set once it is true.
    QObject::connect(&auth, &AuthService::isAuthenticatedChanged, [&] {
        authenticatedBeforeCheck =
            authenticatedBeforeCheck || (auth.isAuthenticated() && server.requests().isEmpty());
    });

    // Only the first link of a batch counts.
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=tok-9"),
                       QStringLiteral("quillnest://auth/callback?token=tok-10")});

    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    EXPECT_TRUE(authenticatedBeforeCheck);
    EXPECT_EQ(storedToken(), std::optional<QString>(QStringLiteral("tok-9")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer tok-9");
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_TRUE(waitUntil([&] { return app->mainWindow().isVisible(); }));
    EXPECT_FALSE(PendingSignIn::shared().isPending());
}

// A 401 on the user lookup deletes the stored token and leaves the app signed out, yet the window
// still appears.
TEST_F(BrowserSignIn, ARejectedTokenIsDeletedAndTheWindowStillComesUp) {
    server.respond({401, R"({"success":false})"});
    AppDelegate& delegate = launch();
    PendingSignIn::shared().begin();
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=bad")});
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_TRUE(waitUntil([] { return !storedToken().has_value(); }));
    EXPECT_FALSE(AuthService::shared().isAuthenticated());
    EXPECT_TRUE(waitUntil([&] { return app->mainWindow().isVisible(); }));
}

TEST_F(BrowserSignIn, CallbacksNobodyAskedForAreIgnored) {
    server.respond({200, kUser});
    AppDelegate& delegate = launch();
    // Waits 300 ms on a condition that is never true, just to let queued events run, since an
    // ignored callback leaves nothing to wait for.
    const auto settle = [] { waitUntil([] { return false; }, std::chrono::milliseconds(300)); };

    // No sign-in started.
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=planted")});
    settle();
    EXPECT_EQ(storedToken(), std::nullopt);

    // A malformed callback does not use up the pending sign-in ...
    PendingSignIn::shared().begin();
    // An empty token already fails parsing, so the pending record is not taken and stays live.
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=")});
    EXPECT_TRUE(PendingSignIn::shared().isPending());
    // ... the real one does, and a second callback after it is ignored.
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=mine")});
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    // The record was used up by "mine", so this link is dropped: the stored token stays "mine" and
    // the server still saw only one request.
    delegate.openUrls({QStringLiteral("quillnest://auth/callback?token=planted")});
    settle();
    EXPECT_EQ(storedToken(), std::optional<QString>(QStringLiteral("mine")));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(AuthService::shared().isAuthenticated());
}

}  // namespace
