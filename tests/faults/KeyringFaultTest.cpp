#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "shell/DesktopLoginView.h"
#include "support/Await.h"
#include "support/GnomeKeyring.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateBus.h"
#include "support/StallWatch.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::KeyringCollection;
using testing_support::LoopbackHttpServer;
using testing_support::StallWatch;
using testing_support::waitUntil;

constexpr const char* kUser = R"({"success":true,"data":{"id":"u1","email":"a@b.c","plan":"pro"}})";
const QString kCouldNotStore = QStringLiteral("Could not store the sign-in in the keyring: ");

// The real Secret Service store, counting the reads that reach the keyring and those answered.
class CountedSecretService final : public CredentialStore {
public:
    int reads = 0;
    int answered = 0;
    int removed = 0;  // removals that have finished

    CredentialRead read(const QString& service, const QString& account) override {
        ++reads;
        CredentialRead result = m_store.read(service, account);
        ++answered;
        return result;
    }

    QCoro::Task<CredentialRead> readOffUiThread(QString service, QString account) override {
        ++reads;
        QCoro::Task<CredentialRead> reading = m_store.readOffUiThread(service, account);
        CredentialRead result = co_await std::move(reading);
        ++answered;
        co_return result;
    }

    QCoro::Task<CredentialWrite> store(QString service, QString account,
                                       QByteArray secret) override {
        return m_store.store(service, account, secret);
    }

    QCoro::Task<CredentialWrite> remove(QString service, QString account) override {
        QCoro::Task<CredentialWrite> removing = m_store.remove(service, account);
        CredentialWrite result = co_await std::move(removing);
        ++removed;
        co_return result;
    }

private:
    SecretServiceCredentialStore m_store;
};

// gnome-keyring-daemon (secrets only) on the test's private bus, keeping its keyrings in a folder
// of its own: its login keyring, created unlocked with kPassword, is the default collection.
// Locking it leaves the session's keyring, which other tests share, alone.
class PrivateKeyringDaemon {
public:
    static inline const QByteArray kPassword = QByteArrayLiteral("private-keyring-password");

    explicit PrivateKeyringDaemon(QDBusConnection bus) : m_bus(std::move(bus)) {
        QDir folder(m_folder.path());
        folder.mkpath(QStringLiteral("data"));
        folder.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(
            folder.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           folder.filePath(QStringLiteral("runtime")));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                        QStringLiteral("--unlock")});
        m_daemon.write(kPassword);
        m_daemon.closeWriteChannel();
    }

    ~PrivateKeyringDaemon() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    PrivateKeyringDaemon(const PrivateKeyringDaemon&) = delete;
    PrivateKeyringDaemon& operator=(const PrivateKeyringDaemon&) = delete;

    // Its default collection, once the daemon has made it.
    KeyringCollection defaultCollection() {
        std::optional<KeyringCollection> found;
        waitUntil(
            [&] {
                found = KeyringCollection::alias(m_bus, QStringLiteral("default"), kPassword);
                return !found->path().isEmpty();
            },
            10s);
        return *found;
    }

private:
    QDBusConnection m_bus;
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

// The user comes to the program's window (the first activation of the process).
bool activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

QString loginError(const DesktopLoginView& view) {
    const auto* label = view.findChild<QLabel*>(QStringLiteral("loginError"));
    return label && !label->isHidden() ? label->text() : QString();
}

void report(const char* what, double milliseconds) {
    std::printf("%s: %.1f ms\n", what, milliseconds);
}

// A desktop on a bus of the test's own, the service on loopback. The program starts (the sign-in
// state is created) in each test, once its keyring is as the test wants it.
class KeyringFault : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        server.route("GET", QStringLiteral("/auth/me"), {200, kUser});
        server.respond({200, R"({"success":true,"data":[]})"});
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        Platform::install<CredentialStore>(store);
    }

    void TearDown() override { Platform::reset(); }

    CredentialRead::Status tokenStatus() const {
        return KeychainHelper::shared().read(AuthService::kTokenKey).status;
    }

    // A request as any page makes one: what reached the service.
    testing_support::RecordedRequest request() {
        await(ApiClient::shared().send(QByteArrayLiteral("GET"), QStringLiteral("/notes")));
        return server.requests().value(server.requests().size() - 1);
    }

    PrivateBus bus;
    LoopbackHttpServer server;
    std::shared_ptr<CountedSecretService> store = std::make_shared<CountedSecretService>();
};

using NoSecretService = KeyringFault;

TEST_F(NoSecretService, StartUpIsSignedOutAndABrowserSignInSaysThereIsNoKeyring) {
    AuthService& auth = AuthService::shared();
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_EQ(tokenStatus(), CredentialRead::Status::unavailable);
    const int readsAtStart = store->reads;
    EXPECT_FALSE(request().hasHeader("Authorization"));
    EXPECT_EQ(store->reads, readsAtStart) << "a request went to the keyring";

    DesktopLoginView view;
    StallWatch watch;
    QElapsedTimer clock;
    clock.start();
    await(auth.completeSignIn(QStringLiteral("tok-1")));
    report("sign-in without a Secret Service took", static_cast<double>(clock.elapsed()));
    EXPECT_EQ(loginError(view), kCouldNotStore + QStringLiteral("no keyring is running"));
    EXPECT_EQ(AppState::shared().statusMessage(), loginError(view));
    EXPECT_FALSE(auth.isAuthenticated());
    // The token went nowhere: only the request above reached the service.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(request().hasHeader("Authorization"));
    report("longest stall of the event loop", watch.longestMs());
    // Generous: the figure itself is the benchmark's; this catches a wait that blocks.
    EXPECT_LT(watch.longestMs(), 500);
}

class LockedKeyring : public KeyringFault {
protected:
    void SetUp() override {
        KeyringFault::SetUp();
        ASSERT_FALSE(keyring.path().isEmpty()) << "gnome-keyring-daemon did not start";
        ASSERT_FALSE(keyring.isLocked());
    }

    // An earlier run signed in; the keyring has been locked since. The program starts.
    AuthService& startWithTheTokenLocked() {
        const CredentialWrite stored =
            await(store->store(KeychainHelper::shared().service(), AuthService::kTokenKey,
                               QByteArrayLiteral("tok-1")));
        EXPECT_TRUE(stored.ok) << stored.failure.toStdString();
        EXPECT_TRUE(keyring.lock());
        return AuthService::shared();
    }

    PrivateKeyringDaemon daemon{bus.connection()};
    KeyringCollection keyring = daemon.defaultCollection();
};

TEST_F(LockedKeyring, AtStartTheProgramWaitsSignedOutAndAsksAgainWhenActivated) {
    AuthService& auth = startWithTheTokenLocked();
    StallWatch watch;
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_EQ(tokenStatus(), CredentialRead::Status::locked);
    const int readsAtStart = store->reads;
    EXPECT_FALSE(request().hasHeader("Authorization"));
    EXPECT_FALSE(request().hasHeader("Authorization"));
    EXPECT_EQ(store->reads, readsAtStart) << "a request went to the keyring";

    QWidget window;
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(waitUntil([&] { return store->answered > readsAtStart; }));
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_EQ(tokenStatus(), CredentialRead::Status::locked);
    EXPECT_TRUE(keyring.isLocked()) << "asking must not unlock it";
    EXPECT_FALSE(request().hasHeader("Authorization"));
    EXPECT_EQ(store->reads, readsAtStart + 1);
    report("longest stall of the event loop", watch.longestMs());
    EXPECT_LT(watch.longestMs(), 500);
}

TEST_F(LockedKeyring, UnlockedMeanwhileTheProgramSignsInWhenActivated) {
    AuthService& auth = startWithTheTokenLocked();
    StallWatch watch;
    EXPECT_FALSE(auth.isAuthenticated());

    ASSERT_TRUE(keyring.unlock());  // the user unlocked it elsewhere
    QWidget window;
    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(waitUntil([&] { return auth.isAuthenticated(); }));
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    EXPECT_EQ(request().header("Authorization"), "Bearer tok-1");
    report("longest stall of the event loop", watch.longestMs());
    EXPECT_LT(watch.longestMs(), 500);
}

TEST_F(LockedKeyring, ABrowserSignInSaysTheKeyringIsLockedAndWorksOnceItIsUnlocked) {
    ASSERT_TRUE(keyring.lock());
    AuthService& auth = AuthService::shared();
    DesktopLoginView view;
    StallWatch watch;

    // Replacing the token first removes the old one, for which libsecret has gnome-keyring prompt
    // for the password; with no prompter on this bus the prompt fails at once, and the store
    // itself is refused as locked.
    QElapsedTimer clock;
    clock.start();
    await(auth.completeSignIn(QStringLiteral("tok-2")), 30s);
    report("sign-in with the keyring locked took", static_cast<double>(clock.elapsed()));
    EXPECT_EQ(loginError(view), kCouldNotStore + QStringLiteral("the keyring is locked"));
    EXPECT_EQ(AppState::shared().statusMessage(), loginError(view));
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(keyring.isLocked());

    // Still usable: once unlocked, the next sign-in goes through.
    ASSERT_TRUE(keyring.unlock());
    await(auth.completeSignIn(QStringLiteral("tok-3")), 30s);
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_TRUE(waitUntil([] { return AppState::shared().user().has_value(); }));
    EXPECT_EQ(request().header("Authorization"), "Bearer tok-3");
    report("longest stall of the event loop", watch.longestMs());
    EXPECT_LT(watch.longestMs(), 500);
}

TEST_F(LockedKeyring, ASignOutWhileLockedStaysSignedOutOnceTheKeyringIsUnlocked) {
    ASSERT_TRUE(await(store->store(KeychainHelper::shared().service(), AuthService::kTokenKey,
                                   QByteArrayLiteral("tok-1")))
                    .ok);
    AuthService& auth = AuthService::shared();
    ASSERT_TRUE(auth.isAuthenticated());
    ASSERT_TRUE(keyring.lock());

    auth.logout();
    EXPECT_FALSE(auth.isAuthenticated());
    ASSERT_TRUE(waitUntil([&] { return store->removed == 1; }, 30s));
    ASSERT_TRUE(keyring.unlock());
    // The keyring kept the token (it said it removed it); the program does not use it again.
    ASSERT_EQ(store->read(KeychainHelper::shared().service(), AuthService::kTokenKey).secret,
              QByteArrayLiteral("tok-1"));
    await(KeychainHelper::shared().refresh(AuthService::kTokenKey));
    EXPECT_EQ(AuthService::sessionToken(), std::nullopt);
    EXPECT_FALSE(auth.isAuthenticated());
    EXPECT_FALSE(request().hasHeader("Authorization"));
}

}  // namespace
