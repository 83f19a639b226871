/*
 * Checks that a capture taken while the service is down is kept as a JSON record in the outbox.
 * The record must survive a SIGKILL of the program and be sent at the next start, once the service
 * is back on the same port.
 */
#include <signal.h>

#include <QDir>
#include <QFile>

#include "SignedInProgram.h"
#include "capture/CaptureOutbox.h"

namespace {

using namespace std::chrono_literals;

class OutboxDesktop : public SignedInProgram {
protected:
    QStringList outboxRecords() const {
        return QDir(CaptureOutbox::defaultDirectory())
            .entryList({QStringLiteral("*.json")}, QDir::Files);
    }
};

TEST_F(OutboxDesktop, ACaptureTakenWhileTheServiceIsDownSurvivesAKillAndGoesAtTheNextStart) {
    keyring(QByteArrayLiteral("T"));
    const int port = server->apiPort();
    ApiClient::shared().network().clearConnectionCache();
    server.reset();

    startFirst({});
    ASSERT_EQ(run({QStringLiteral("--capture"), QStringLiteral("screen")}).exitCode, 0);
    // The record is written asynchronously, so the test waits up to 30 s for it to appear.
    ASSERT_TRUE(testing_support::waitUntil([&] { return outboxRecords().size() == 1; }, 30s));
    ::kill(static_cast<pid_t>(program.first.processId()), SIGKILL);
    ASSERT_TRUE(program.first.waitForFinished(10000));
    // startFirst treats the socket file's existence as ready, so the file left by the killed
    // program must go, or the next start would be waited on too early.
    QFile::remove(program.runtime.filePath(QStringLiteral("tallyhand.socket")));

    // Restarted on the old port, so the program reaches it at the same address.
    server = devserver::test::startSignedInDevServer(data.path() / "data",
                                                     {"--api-port", std::to_string(port)});
    startFirst({});
    EXPECT_FALSE(newestScreenshot(1).isNull());
    EXPECT_TRUE(testing_support::waitUntil([&] { return outboxRecords().isEmpty(); }));
    // After the record is sent, the temporary folder must hold no leftover files; the listing
    // shows any that remain.
    EXPECT_TRUE(QDir(temporary.path()).isEmpty())
        << QDir(temporary.path()).entryList().join(u' ').toStdString();
}

}  // namespace
