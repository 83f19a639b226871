#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "ProgramProcess.h"
#include "SignedInDevServer.h"
#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/Await.h"

// The real program against a development server, on the test's desktop session. The test reads
// the service with the account's token through its own API client; the program finds the token
// (or none) in the desktop's keyring.
class SignedInProgram : public testing::Test {
protected:
    void SetUp() override {
        server = devserver::test::startSignedInDevServer(data.path() / "data");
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
        testing_support::await(store.remove(service, AuthService::kTokenKey));
        if (token) {
            ASSERT_TRUE(
                testing_support::await(store.store(service, AuthService::kTokenKey, *token)).ok);
        }
    }

    void startFirst(const QStringList& arguments) { ASSERT_TRUE(program.startFirst(arguments)); }

    ProgramProcess::Ended run(const QStringList& arguments) { return program.runLater(arguments); }

    QList<CaptureItem> captures() {
        auto response = testing_support::await(
            ApiClient::shared().get<QList<CaptureItem>>(QStringLiteral("/captures")));
        return response.data.value_or(QList<CaptureItem>{});
    }

    // Waits until the service holds `count` captures, the newest with its share link (which
    // follows the upload), and returns the newest screenshot's image as the link serves it.
    QImage newestScreenshot(qsizetype count) {
        using namespace std::chrono_literals;
        QList<CaptureItem> listed;
        const bool arrived = testing_support::waitUntil(
            [&] {
                listed = captures();
                return listed.size() == count && listed.first().shareUrl.has_value();
            },
            30s);
        EXPECT_TRUE(arrived) << "captures on the service: " << listed.size();
        if (!arrived) {
            return {};
        }
        EXPECT_EQ(listed.first().captureType, QStringLiteral("screenshot"));
        return QImage::fromData(devserver::test::fetchPublic(*listed.first().shareUrl).second);
    }

    devserver::test::TempDir data;
    std::unique_ptr<devserver::test::DevServerProcess> server;
    QTemporaryDir temporary;
    ProgramProcess program;
};
