/*
 * Tests KeychainHelper against the desktop's real Secret Service and against an in-memory fake.
 * The Secret Service fixture installs a SecretServiceCredentialStore as the platform
 * CredentialStore in SetUp and gives each test a fresh account name. Its TearDown removes that
 * item and then resets the platform. secretTool runs the command-line client so tests can check
 * what the program stored and plant items it must read. The fake-store fixture installs a
 * FakeCredentialStore whose locked, unavailable and refuseWrites flags and reads counter show how
 * the helper keeps answers and reports failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QProcess>
#include <QUuid>

#include "account/KeychainHelper.h"
#include "platform/Platform.h"
#include "platform/linux/HelperFiles.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"
#include "support/GnomeKeyring.h"

namespace {

using testing_support::await;
using testing_support::OwnKeyring;

// The exit code and combined output of one secret-tool run. exitCode stays -1 when the tool did
// not start, timed out or crashed.
struct ToolResult {
    int exitCode = -1;
    QByteArray output;  // `search` prints attributes on standard error, so both streams

    // Sorting makes the result independent of the order in which the tool prints lines, so a test
    // can compare against a fixed, sorted list.
    QList<QByteArray> linesStartingWith(const QByteArray& prefix) const {
        QList<QByteArray> lines;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(prefix)) {
                lines.append(line);
            }
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// Runs secret-tool, the desktop's own command-line client of the Secret Service.
ToolResult secretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    // Merging the channels puts the attribute lines that `search` writes to standard error into
    // the same output as standard output.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"), arguments);
    // An empty result has exitCode -1 and no output, so a tool that cannot start fails the
    // caller's checks instead of hanging the test.
    if (!tool.waitForStarted(10000)) {
        return {};
    }
    // For `store` the input is the secret. Closing the write channel ends the input, so the tool
    // does not wait for more.
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000)) {
        // A hung tool is killed and reaped, so it does not outlive the test.
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    // After a crash the exit code means nothing, so it is reported as -1.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAll()};
}

// A fresh account name per test, so tests sharing the keyring never see each other's items.
QString uniqueKey() {
    // Gives "test-" followed by a UUID without braces, which is unique enough that parallel or
    // leftover items never collide.
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class KeychainOnSecretService : public testing::Test {
protected:
    void SetUp() override {
        // Installed before every test, so KeychainHelper::shared() reaches the real Secret Service
        // through this store.
        Platform::install<CredentialStore>(std::make_shared<SecretServiceCredentialStore>());
    }
    void TearDown() override {
        // Removes the test's item even when the test stopped early. It is awaited so that the
        // removal finishes before the platform is reset.
        await(keychain().remove(key));
        Platform::reset();
    }

    static KeychainHelper& keychain() { return KeychainHelper::shared(); }

    // The attribute pairs secret-tool needs to find the same item the helper writes: the helper's
    // service name and the test's account.
    QStringList attributes() const {
        return {QStringLiteral("service"), keychain().service(), QStringLiteral("account"), key};
    }

    // Initialised once per fixture instance, so every test gets its own account.
    const QString key = uniqueKey();
};

TEST_F(KeychainOnSecretService, SetGetReplaceAndRemove) {
    // Before anything is stored, get gives no value and read reports notFound rather than an
    // error.
    EXPECT_EQ(keychain().get(key), std::nullopt);
    EXPECT_EQ(keychain().read(key).status, CredentialRead::Status::notFound);

    await(keychain().set(QStringLiteral("first-token"), key));
    EXPECT_EQ(keychain().get(key), QStringLiteral("first-token"));

    // A non-ASCII replacement checks that the value survives as UTF-8 and that set replaces the
    // item rather than adding another.
    await(keychain().set(QStringLiteral("second-tökén"), key));
    EXPECT_EQ(keychain().get(key), QStringLiteral("second-tökén"));
    const ToolResult items =
        secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributes());
    // Each item that search finds starts with its object path, "[/…", so exactly one such line
    // means the old item was replaced.
    EXPECT_EQ(items.linesStartingWith("[/").size(), 1)
        << "the replaced item is gone: " << items.output.constData();

    await(keychain().remove(key));
    EXPECT_EQ(keychain().get(key), std::nullopt);
    EXPECT_EQ(keychain().read(key).status, CredentialRead::Status::notFound);
}

TEST_F(KeychainOnSecretService, WhileAWriteRunsReadsGiveWhatIsBeingWritten) {
    await(keychain().set(QStringLiteral("old-token"), key));
    ASSERT_EQ(keychain().get(key), QStringLiteral("old-token"));

    // The write is started but not awaited, so the next get runs while it is in flight and must
    // already give the new value.
    auto storing = keychain().set(QStringLiteral("new-token"), key);
    EXPECT_EQ(keychain().get(key), QStringLiteral("new-token"));
    await(std::move(storing));
    EXPECT_EQ(keychain().get(key), QStringLiteral("new-token"));

    // A sign-out's removal: the old token is not handed out while the keyring still has it.
    QCoro::Task<void> removing = keychain().remove(key);
    // Read straight after starting the removal, before the keyring has dropped the item.
    EXPECT_EQ(keychain().read(key).status, CredentialRead::Status::notFound);
    await(std::move(removing));
    EXPECT_EQ(keychain().read(key).status, CredentialRead::Status::notFound);
}

TEST_F(KeychainOnSecretService, SecretToolReadsWhatTheProgramStored) {
    await(keychain().set(QStringLiteral("stored-by-program"), key));

    // Compared below with no trailing newline, so the stored bytes must come back exactly as
    // written.
    const ToolResult lookup = secretTool(QStringList{QStringLiteral("lookup")} + attributes());
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(lookup.output, QByteArray("stored-by-program"));

    // A plain item: exactly the two attributes, nothing that ties it to this program's schema.
    const ToolResult search =
        secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributes());
    // Sorted output puts the account line before the service line. Any extra schema attribute
    // would add a line and fail the comparison.
    EXPECT_EQ(search.linesStartingWith("attribute."),
              (QList<QByteArray>{"attribute.account = " + key.toUtf8(),
                                 "attribute.service = com.quillnest.desktop"}));
}

TEST_F(KeychainOnSecretService, ProgramReadsWhatSecretToolStored) {
    const QStringList store =
        QStringList{QStringLiteral("store"), QStringLiteral("--label=Quillnest")} + attributes();
    // `store` takes the secret from the tool's standard input, passed here as the second argument.
    ASSERT_EQ(secretTool(store, "stored-by-tool").exitCode, 0);
    EXPECT_EQ(keychain().get(key), QStringLiteral("stored-by-tool"));

    // Bytes that are not UTF-8 text are found, but give no value.
    const QString other = uniqueKey();
    const QStringList storeOther = QStringList{
        QStringLiteral("store"), QStringLiteral("--label=Quillnest"), QStringLiteral("service"),
        keychain().service(),    QStringLiteral("account"),           other};
    ASSERT_EQ(secretTool(storeOther, QByteArray("\xff\xfe-token", 8)).exitCode, 0);
    // The item is found, so read reports found. get still gives no value, because the secret does
    // not decode as text.
    EXPECT_EQ(keychain().read(other).status, CredentialRead::Status::found);
    EXPECT_EQ(keychain().get(other), std::nullopt);
    // This account is not the fixture's key, so TearDown would not remove it.
    await(keychain().remove(other));
}

TEST_F(KeychainOnSecretService, AReadAheadIsTakenByTheNextReadUnlessAWriteCameFirst) {
    const QStringList store =
        QStringList{QStringLiteral("store"), QStringLiteral("--label=Quillnest")} + attributes();
    ASSERT_EQ(secretTool(store, "before-start").exitCode, 0);
    // A store of its own, used without the helper, so the read-ahead can be watched directly.
    // readAhead is called on the class, and this instance's read then uses its answer.
    SecretServiceCredentialStore credentials;
    const QString service = keychain().service();
    SecretServiceCredentialStore::readAhead(service, key);
    // Another item's read does not take it.
    EXPECT_EQ(credentials.read(service, uniqueKey()).status, CredentialRead::Status::notFound);
    EXPECT_EQ(credentials.read(service, key).secret, QByteArray("before-start"));

    // Taken once: later reads ask the keyring again.
    ASSERT_EQ(secretTool(store, "changed-outside").exitCode, 0);
    // The tool changed the item after the read-ahead was used, so this value proves the second
    // read went to the keyring.
    EXPECT_EQ(credentials.read(service, key).secret, QByteArray("changed-outside"));

    // A read-ahead followed by a write: the removal must discard the prefetched answer, so the
    // read reports notFound and not the stale secret.
    SecretServiceCredentialStore::readAhead(service, key);
    await(credentials.remove(service, key));
    EXPECT_EQ(credentials.read(service, key).status, CredentialRead::Status::notFound);
}

TEST(KeyringHelper, AnswersOnlyItsThreeCommands) {
    // Runs the first candidate path for the helper executable.
    const QString helper = helperFileCandidates(QStringLiteral("tallyhand-keyring")).first();
    const auto run = [&helper](const QStringList& arguments) {
        QProcess process;
        process.start(helper, arguments);
        process.closeWriteChannel();
        // The wait's result is not checked: a helper that never ends shows up as a wrong exit code
        // or wrong output.
        process.waitForFinished(20000);
        return std::pair(process.exitCode(), process.readAllStandardOutput());
    };
    // Argument lists the helper must reject. Each is expected to exit with code 2.
    const QStringList badArguments[] = {
        {},
        {QStringLiteral("read"), QStringLiteral("service")},
        {QStringLiteral("store"), QStringLiteral("service"), QStringLiteral("account")},
        {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("account")},
    };
    for (const QStringList& arguments : badArguments) {
        EXPECT_EQ(run(arguments).first, 2) << arguments.join(u' ').toStdString();
    }
    // A well-formed read of an account that does not exist exits 0 and prints "notFound" and a
    // newline.
    EXPECT_EQ(run({QStringLiteral("read"), QStringLiteral("com.quillnest.desktop"), uniqueKey()}),
              std::pair(0, QByteArray("notFound\n")));
}

TEST_F(KeychainOnSecretService, LockedKeyringReadsAsLockedNotAsEmpty) {
    // A separate keyring collection. Its path goes to `store` through --collection, so locking it
    // leaves the default collection alone.
    OwnKeyring keyring;
    ASSERT_FALSE(keyring.path().isEmpty()) << "gnome-keyring did not create a test keyring";
    const QStringList store =
        QStringList{QStringLiteral("store"), QStringLiteral("--label=Quillnest"),
                    QStringLiteral("--collection=") + keyring.path()} +
        attributes();
    ASSERT_EQ(secretTool(store, "hidden-token").exitCode, 0);
    // Shows the item can be read while the keyring is unlocked, so the later locked status comes
    // only from the lock.
    ASSERT_EQ(SecretServiceCredentialStore().read(keychain().service(), key).secret,
              QByteArray("hidden-token"));

    ASSERT_TRUE(keyring.lock());

    // A locked keyring must not read as notFound, or a caller would treat the stored token as
    // gone.
    EXPECT_EQ(keychain().read(key).status, CredentialRead::Status::locked);
    EXPECT_EQ(keychain().get(key), std::nullopt);
    EXPECT_TRUE(keyring.isLocked()) << "a lookup must not unlock the keyring";
}

// The rules of the helper itself, over an in-memory store.
class KeychainOnFakeStore : public testing::Test {
protected:
    // The test keeps its own pointer to the fake, so it can change the flags while the helper uses
    // it.
    void SetUp() override { Platform::install<CredentialStore>(fake); }
    void TearDown() override { Platform::reset(); }

    std::shared_ptr<FakeCredentialStore> fake = std::make_shared<FakeCredentialStore>();
    const QString key = QStringLiteral("session_token");
};

TEST_F(KeychainOnFakeStore, EveryAnswerIsKeptUntilAWriteOrARefresh) {
    KeychainHelper& keychain = KeychainHelper::shared();
    // Items are keyed by service and account.
    fake->items[{keychain.service(), key}] = "token";
    fake->locked = true;
    // The first get asks the store and gets a locked answer. The second get, after unlocking,
    // still gives no value because the helper kept that answer.
    EXPECT_EQ(keychain.get(key), std::nullopt);
    fake->locked = false;
    EXPECT_EQ(keychain.get(key), std::nullopt);
    EXPECT_EQ(fake->reads, 1) << "a locked answer is kept: no keyring round trip per request";
    // refresh asks the store again. The two gets after it cost one read, so reads goes from 1 to
    // 2.
    await(keychain.refresh(key));
    EXPECT_EQ(keychain.get(key), QStringLiteral("token"));
    EXPECT_EQ(keychain.get(key), QStringLiteral("token"));
    EXPECT_EQ(fake->reads, 2);

    // What a write that took leaves is known without asking.
    await(keychain.set(QStringLiteral("new-token"), key));
    EXPECT_EQ(keychain.get(key), QStringLiteral("new-token"));
    await(keychain.remove(key));
    EXPECT_EQ(keychain.get(key), std::nullopt);
    EXPECT_EQ(keychain.read(key).status, CredentialRead::Status::notFound);
    EXPECT_EQ(fake->reads, 2);
}

TEST_F(KeychainOnFakeStore, AFailedWriteSaysWhyAndTheStoreIsAskedAgain) {
    KeychainHelper& keychain = KeychainHelper::shared();
    fake->items[{keychain.service(), key}] = "old";
    fake->refuseWrites = true;
    // The write's result is awaited. ok is false and failure carries the reason the fake refused
    // with.
    const CredentialWrite written = await(keychain.set(QStringLiteral("new"), key));
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, QStringLiteral("the keyring refused it"));
    // After the failed write the helper asks the store again, so the untouched "old" comes back
    // rather than "new".
    EXPECT_EQ(keychain.get(key), QStringLiteral("old"));
}

TEST_F(KeychainOnFakeStore, LockedOrUnavailableStoreGivesNoValue) {
    fake->items[{KeychainHelper::shared().service(), key}] = "token";

    fake->locked = true;
    EXPECT_EQ(KeychainHelper::shared().get(key), std::nullopt);
    EXPECT_EQ(KeychainHelper::shared().read(key).status, CredentialRead::Status::locked);

    fake->locked = false;
    fake->unavailable = true;
    // refresh is needed because the locked answer would otherwise be kept, as the earlier test
    // shows.
    await(KeychainHelper::shared().refresh(key));
    EXPECT_EQ(KeychainHelper::shared().get(key), std::nullopt);
    EXPECT_EQ(KeychainHelper::shared().read(key).status, CredentialRead::Status::unavailable);
}

}  // namespace
