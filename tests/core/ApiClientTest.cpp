#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

namespace {

using testing_support::await;
using testing_support::LoopbackHttpServer;
using testing_support::ScriptedResponse;
using namespace std::chrono_literals;

class ApiClientTest : public testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<FakeCredentialStore>();
        Platform::install<CredentialStore>(store);
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        ApiClient::shared().setTransferTimeout(ApiClient::kDefaultTransferTimeout);
    }

    void signIn(const QString& token) {
        await(KeychainHelper::shared().set(token, QStringLiteral("session_token")));
    }

    LoopbackHttpServer server;
    std::shared_ptr<FakeCredentialStore> store;
    ApiClient& api = ApiClient::shared();
};

TEST_F(ApiClientTest, SendsJsonContentTypeAndTheStoredTokenAndNoAccept) {
    signIn(QStringLiteral("tok-1"));
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes?pageSize=50")));
    await(api.deleteResource(QStringLiteral("/notes/n1")));
    await(api.post<NoteCreateResponse>(
        QStringLiteral("/notes"),
        {{QStringLiteral("title"), QStringLiteral("a/b")}, {QStringLiteral("pinned"), true}}));

    ASSERT_EQ(server.requests().size(), 3);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("Content-Type"), "application/json") << request.method.data();
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
        EXPECT_FALSE(request.hasHeader("Accept"));
    }
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/notes?pageSize=50");
    EXPECT_EQ(server.requests()[1].method, "DELETE");
    EXPECT_EQ(server.requests()[2].method, "POST");
    const QJsonObject sent = QJsonDocument::fromJson(server.requests()[2].body).object();
    EXPECT_EQ(sent.value(QStringLiteral("title")).toString(), QStringLiteral("a/b"));
    EXPECT_EQ(sent.value(QStringLiteral("pinned")), QJsonValue(true));
}

TEST_F(ApiClientTest, WithoutTokenTheRequestGoesOutWithoutAuthorization) {
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
}

TEST_F(ApiClientTest, EachRequestCarriesTheTokenOfTheLatestSignIn) {
    signIn(QStringLiteral("first"));
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
    signIn(QStringLiteral("second"));
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer first");
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer second");
}

struct StatusCase {
    const char* operation;
    int status;
    bool accepted;
};
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.operation << " " << c.status;
}

class ApiClientStatus : public ApiClientTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ApiClientStatus, AcceptsOnlyTheOperationsStatuses) {
    const StatusCase& c = GetParam();
    server.respond({c.status,
                    R"({"success":false,"data":{"id":"x","createdAt":"a","updated":true,)"
                    R"("filename":"f","mimeType":"m","sizeBytes":1,"captureType":"s"}})"});
    const QString op = QString::fromLatin1(c.operation);
    auto run = [&]() {
        if (op == QLatin1String("get")) {
            const auto answer = await(api.get<QList<NoteItem>>(QStringLiteral("/x")));
            EXPECT_FALSE(answer.success);  // the envelope is returned unexamined
        } else if (op == QLatin1String("post")) {
            await(api.post<NoteCreateResponse>(QStringLiteral("/x"), {}));
        } else if (op == QLatin1String("put")) {
            await(api.put<NoteUpdateResponse>(QStringLiteral("/x"), {}));
        } else if (op == QLatin1String("delete")) {
            await(api.deleteResource(QStringLiteral("/x")));
        } else {
            await(api.upload<CaptureItem>(QStringLiteral("/x"), "png", QStringLiteral("a.png"),
                                          QStringLiteral("image/png")));
        }
    };
    if (c.accepted) {
        if (op == QLatin1String("get")) {
            server.respond({c.status, R"({"success":false,"data":[]})"});
        }
        EXPECT_NO_THROW(run());
    } else {
        try {
            run();
            ADD_FAILURE() << "accepted";
        } catch (const ApiClientError& error) {
            EXPECT_EQ(error.status(), c.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ApiClientStatus,
    testing::Values(StatusCase{"get", 200, true}, StatusCase{"get", 201, false},
                    StatusCase{"get", 401, false}, StatusCase{"get", 500, false},
                    StatusCase{"post", 200, true}, StatusCase{"post", 201, true},
                    StatusCase{"post", 204, false}, StatusCase{"put", 200, true},
                    StatusCase{"put", 201, true}, StatusCase{"put", 404, false},
                    StatusCase{"delete", 200, true}, StatusCase{"delete", 204, false},
                    StatusCase{"delete", 201, false}, StatusCase{"upload", 201, true},
                    StatusCase{"upload", 200, true}, StatusCase{"upload", 413, false}),
    [](const testing::TestParamInfo<StatusCase>& row) {
        return std::string(row.param.operation) + "_" + std::to_string(row.param.status);
    });

TEST_F(ApiClientTest, UploadSendsTheMultipartBodyByteForByte) {
    signIn(QStringLiteral("tok"));
    server.respond({201, R"({"success":true,"data":{"id":"c1","filename":"a.png",)"
                         R"("mimeType":"image/png","sizeBytes":3,"captureType":"screenshot",)"
                         R"("createdAt":"t"}})"});
    const QByteArray file("\x89PNG\r\n\0x", 8);
    const auto answer = await(
        api.upload<CaptureItem>(QStringLiteral("/captures/upload"), file,
                                QStringLiteral("my \"shot\".png"), QStringLiteral("image/png"),
                                {{QStringLiteral("captureType"), QStringLiteral("screenshot")},
                                 {QStringLiteral("note"), QStringLiteral("ü")}}));
    ASSERT_TRUE(answer.data.has_value());
    EXPECT_EQ(answer.data->id, QStringLiteral("c1"));

    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    const QByteArray contentType = request.header("Content-Type");
    const QRegularExpression form(
        QStringLiteral("^multipart/form-data; "
                       "boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const auto match = form.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.data();
    const QByteArray b = match.captured(1).toLatin1();
    const QByteArray expected =
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"file\"; filename=\"my %22shot%22.png\"\r\n" +
        "Content-Type: image/png\r\n\r\n" + file + "\r\n" + "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"captureType\"\r\n\r\nscreenshot\r\n" + "--" + b +
        "\r\n" + "Content-Disposition: form-data; name=\"note\"\r\n\r\n\xC3\xBC\r\n" + "--" + b +
        "--\r\n";
    EXPECT_EQ(request.body, expected);
}

TEST_F(ApiClientTest, AFileIsSentFromDiskWithTheBytesOfAnUploadFromMemory) {
    server.respond({201, R"({"success":true})"});
    QTemporaryDir folder;
    // One read, and many reads of the network's chunk size.
    QByteArray large(5 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 131) % 251);
    }
    for (const QByteArray& bytes : {QByteArray("\x89PNG\r\n\0x", 8), large}) {
        const QString path = folder.filePath(QStringLiteral("f.bin"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        server.clearRequests();
        const ApiClient::FormFields fields{{QStringLiteral("folderId"), QStringLiteral("x")}};
        await(api.uploadFile<UpdatedResponse>(QStringLiteral("/files/upload"), path,
                                              QStringLiteral("f.bin"),
                                              QStringLiteral("application/octet-stream"), fields));
        ASSERT_EQ(server.requests().size(), 1);
        const auto& request = server.requests().at(0);
        const QByteArray boundary = request.header("Content-Type").split('=').last();
        EXPECT_EQ(request.body,
                  ApiClient::multipartBody(boundary, bytes, QStringLiteral("f.bin"),
                                           QStringLiteral("application/octet-stream"), fields)
                      .join());
    }
}

TEST_F(ApiClientTest, AFileThatIsMissingOrChangesWhileSentFailsWithTheReason) {
    server.respond({201, R"({"success":true})"});
    QTemporaryDir folder;
    EXPECT_THROW(await(api.uploadFile<UpdatedResponse>(
                     QStringLiteral("/x"), folder.filePath(QStringLiteral("gone")),
                     QStringLiteral("gone"), QStringLiteral("text/plain"))),
                 LocalFileError);
    EXPECT_TRUE(server.requests().isEmpty());

    // Grows while a slow service takes it in.
    server.setReadLimit(64 * 1024);
    const QString path = folder.filePath(QStringLiteral("growing.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4 * 1024 * 1024, 'a'));
    file.flush();
    Transfer transfer;
    auto sending =
        api.uploadFile<UpdatedResponse>(QStringLiteral("/x"), path, QStringLiteral("growing.log"),
                                        QStringLiteral("text/plain"), {}, &transfer);
    ASSERT_TRUE(testing_support::waitUntil([&] { return transfer.sent() > 0; }));
    file.write("more");
    file.flush();
    try {
        await(std::move(sending), 30s);
        ADD_FAILURE() << "the upload of a changed file succeeded";
    } catch (const LocalFileError& error) {
        EXPECT_STREQ(error.what(), "the file changed while it was being sent");
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiClientTest, AFileNameCannotEndItsValueOrAddHeaderLines) {
    const QByteArray body =
        ApiClient::multipartBody("B", "data", QStringLiteral("a\"b\r\nX-Evil: 1\n%.png"),
                                 QStringLiteral("image/png"), {})
            .join();
    EXPECT_TRUE(body.contains("filename=\"a%22b%0D%0AX-Evil: 1%0A%.png\"\r\n")) << body.data();
    EXPECT_EQ(body.count("\r\n"), 6);
}

TEST_F(ApiClientTest, UploadWithoutFieldsHasTheFilePartAndTheClosingDelimiterOnly) {
    const QByteArray body = ApiClient::multipartBody("B", "data", QStringLiteral("f.mp4"),
                                                     QStringLiteral("video/mp4"), {})
                                .join();
    EXPECT_EQ(body, QByteArray("--B\r\nContent-Disposition: form-data; name=\"file\"; "
                               "filename=\"f.mp4\"\r\nContent-Type: video/mp4\r\n\r\ndata\r\n"
                               "--B--\r\n"));
}

TEST_F(ApiClientTest, BadBaseUrlsFailWithoutSending) {
    signIn(QStringLiteral("tok"));
    for (const QString& base : {QString(), QStringLiteral("not a url"), QStringLiteral("ftp://h"),
                                QStringLiteral("http://")}) {
        Preferences::shared().setValue(Preferences::apiBaseURLKey, base);
        EXPECT_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/notes"))), ApiClientError)
            << base.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiClientTest, TokenNeverGoesOverPlainHttpToARemoteHost) {
    signIn(QStringLiteral("secret-token"));
    Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                   QStringLiteral("http://quillnest.example"));
    try {
        await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
        FAIL() << "sent";
    } catch (const ApiClientError& error) {
        EXPECT_FALSE(error.wasSent());
        EXPECT_EQ(std::string(error.what()).find("secret-token"), std::string::npos);
    }
    // Loopback in any spelling may carry it.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        Preferences::shared().setValue(Preferences::apiBaseURLKey,
                                       QStringLiteral("http://%1:%2").arg(host).arg(server.port()));
        EXPECT_NO_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/notes"))));
    }
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ApiClientTest, TransportFailuresAndBadBodiesAreDistinguishable) {
    api.setTransferTimeout(300ms);
    server.respond({200, R"({"success":true})", "application/json", 3s});
    try {
        await(api.get<QList<NoteItem>>(QStringLiteral("/slow")));
        FAIL() << "no time-out";
    } catch (const TransportError& error) {
        EXPECT_TRUE(error.isTimeout());
    }

    server.respond({200, "<html>", "text/html"});
    EXPECT_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/html"))), DecodingError);

    server.respond({200, R"({"data":[]})"});
    EXPECT_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/nosuccess"))), DecodingError);

    ScriptedResponse dropped;
    dropped.dropConnection = true;
    server.respond(dropped);
    EXPECT_THROW(await(api.deleteResource(QStringLiteral("/drop"))), TransportError);
}

}  // namespace
