#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QNetworkReply>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

#include "SignedInDevServer.h"
#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/Await.h"
#include "support/QtPrinters.h"

#include "ProgramProcess.h"

namespace {

using devserver::test::DevServerProcess;
using devserver::test::startSignedInDevServer;
using devserver::test::TempDir;
using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The real program against a development server, on the test's X display. The test reads the
// service with the account's token through its own API client.
class CommandLineDesktop : public testing::Test {
protected:
    void SetUp() override {
        server = startSignedInDevServer(data.path() / "data");
        program.environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    }

    void TearDown() override {
        if (program.first.state() != QProcess::NotRunning) {
            program.runLater({QStringLiteral("--quit")});
            program.first.waitForFinished(10000);
        }
        keyring(std::nullopt);
        ApiClient::shared().network().clearConnectionCache();
        server.reset();
    }

    // The token the program finds in the desktop's keyring; nullopt: none.
    static void keyring(const std::optional<QByteArray>& token) {
        SecretServiceCredentialStore store;
        const QString service = KeychainHelper::shared().service();
        await(store.remove(service, AuthService::kTokenKey));
        if (token) {
            ASSERT_TRUE(await(store.store(service, AuthService::kTokenKey, *token)).ok);
        }
    }

    void startFirst(const QStringList& arguments) { ASSERT_TRUE(program.startFirst(arguments)); }

    ProgramProcess::Ended run(const QStringList& arguments) { return program.runLater(arguments); }

    QList<CaptureItem> captures() {
        auto response =
            await(ApiClient::shared().get<QList<CaptureItem>>(QStringLiteral("/captures")));
        return response.data.value_or(QList<CaptureItem>{});
    }

    void expectScreenCaptures(qsizetype count) {
        // The share link follows the upload: both are in once the newest capture has it.
        QList<CaptureItem> listed;
        ASSERT_TRUE(waitUntil(
            [&] {
                listed = captures();
                return listed.size() == count && listed.first().shareUrl.has_value();
            },
            30s))
            << "captures on the service: " << listed.size();
        const CaptureItem& newest = listed.first();
        EXPECT_EQ(newest.captureType, QStringLiteral("screenshot"));
        EXPECT_EQ(QImage::fromData(devserver::test::fetchPublic(*newest.shareUrl).second).size(),
                  QGuiApplication::primaryScreen()->virtualGeometry().size());
    }

    TempDir data;
    std::unique_ptr<DevServerProcess> server;
    QTemporaryDir temporary;
    ProgramProcess program;
};

TEST_F(CommandLineDesktop, CaptureScreenStartsTheProgramThenHandsItsActionsToIt) {
    keyring("T");
    // Nothing runs yet: this start becomes the program and captures once it runs.
    startFirst({QStringLiteral("--capture"), QStringLiteral("screen")});
    expectScreenCaptures(1);

    // The running program does the next one; the later start ends once it was accepted.
    EXPECT_EQ(run({QStringLiteral("--capture"), QStringLiteral("screen")}).exitCode, 0);
    expectScreenCaptures(2);

    EXPECT_EQ(run({QStringLiteral("--quit")}).exitCode, 0);
    EXPECT_TRUE(program.first.waitForFinished(10000));
}

TEST_F(CommandLineDesktop, WrongArgumentsAndActionsThatCannotRunSayWhyInOneLine) {
    keyring(std::nullopt);
    startFirst({});
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--capture"), QStringLiteral("screen")}, 1, "not signed in"},
        {{QStringLiteral("--record")}, 1, "not signed in"},
        {{QStringLiteral("--capture"), QStringLiteral("desk")}, 2, "unknown capture mode 'desk'"},
        {{QStringLiteral("--frobnicate")}, 2, "unknown option '--frobnicate'"},
        {{QStringLiteral("--show")}, 0, ""},
    };
    for (const auto& c : cases) {
        const ProgramProcess::Ended result = run(c.arguments);
        const QString arguments = c.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(result.exitCode, c.exitCode) << arguments.toStdString();
        EXPECT_TRUE(result.error.contains(QLatin1String(c.says))) << result.error.toStdString();
        EXPECT_LE(result.error.count(QLatin1Char('\n')), 1) << result.error.toStdString();
    }
    EXPECT_TRUE(captures().isEmpty());
    EXPECT_EQ(program.first.state(), QProcess::Running);
}

}  // namespace
