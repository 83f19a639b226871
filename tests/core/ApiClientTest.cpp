/*
 * Tests ApiClient::shared() against a LoopbackHttpServer. SetUp installs a fresh fake credential
 * store, points the API base URL preference at the server and resets the transfer timeout. Each
 * test scripts the server's answer with respond, calls the client and awaits it, then inspects
 * server.requests() for method, target, headers and body. signIn stores a session token through
 * KeychainHelper so later requests carry it. The suites cover headers and tokens, which statuses
 * each operation accepts, multipart framing and streaming from disk, 413 limits, downloads, the
 * answer size bound, base URL checks, plain-http token handling and the error types.
 */
#include <gtest/gtest.h>

#include <QDir>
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
    // api refers to a shared instance, so the timeout is reset here because a test below lowers it
    // to 300 ms. A new fake store is installed in each SetUp, so a test starts with no token
    // unless it calls signIn.
    void SetUp() override {
        store = std::make_shared<FakeCredentialStore>();
        Platform::install<CredentialStore>(store);
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        ApiClient::shared().setTransferTimeout(ApiClient::kDefaultTransferTimeout);
    }

    // Awaits the write, so the token is stored before the next request is made.
    void signIn(const QString& token) {
        await(KeychainHelper::shared().set(token, QStringLiteral("session_token")));
    }

    // A file of the test's own holding `bytes`.
    QString fileWith(const QByteArray& bytes, const QString& name = QStringLiteral("f.bin")) {
        // The QFile closes when it goes out of scope, so the bytes are on disk when the path is
        // returned. Reusing a name overwrites that file.
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The multipart body of a file holding `data`, as uploadFile frames it.
    static QByteArray multipartBody(const QByteArray& boundary, const QByteArray& data,
                                    const QString& filename, const QString& mimeType,
                                    const ApiClient::FormFields& fields) {
        // multipartFrame returns the bytes that go before the file's data and the bytes that go
        // after it. The test puts the data in between to get the whole body.
        const auto frame = ApiClient::multipartFrame(boundary, filename, mimeType, fields);
        return frame.first + data + frame.second;
    }

    QTemporaryDir folder;
    LoopbackHttpServer server;
    std::shared_ptr<FakeCredentialStore> store;
    ApiClient& api = ApiClient::shared();
};

// GET and DELETE carry no body, yet all three requests must declare application/json, carry the
// Bearer token and have no Accept header.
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

// Without a stored token, there is no Authorization header at all, not an empty one.
TEST_F(ApiClientTest, WithoutTokenTheRequestGoesOutWithoutAuthorization) {
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
}

// The second request must use the newer token, so the token is looked up for each request and not
// kept from the first.
TEST_F(ApiClientTest, EachRequestCarriesTheTokenOfTheLatestSignIn) {
    signIn(QStringLiteral("first"));
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
    signIn(QStringLiteral("second"));
    await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer first");
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer second");
}

// One row of the status table: the operation to run, the status the server answers with, and
// whether the client must accept it.
struct StatusCase {
    const char* operation;
    int status;
    bool accepted;
};
// gtest uses this to print a row in failure messages, for example "post 201".
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.operation << " " << c.status;
}

class ApiClientStatus : public ApiClientTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(ApiClientStatus, AcceptsOnlyTheOperationsStatuses) {
    const StatusCase& c = GetParam();
    // The body has success false, but its data fits every response type used here. Acceptance
    // therefore depends on the status alone, and an accepted envelope is not checked for success.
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
            await(api.uploadFile<CaptureItem>(QStringLiteral("/x"), fileWith("png"),
                                              QStringLiteral("a.png"),
                                              QStringLiteral("image/png")));
        }
    };
    // For get, the data must be a list, so accepted get cases answer with data [] instead of the
    // object above.
    if (c.accepted) {
        if (op == QLatin1String("get")) {
            server.respond({c.status, R"({"success":false,"data":[]})"});
        }
        EXPECT_NO_THROW(run());
    } else {
        // A rejected status must throw an ApiClientError carrying that status. Any other exception
        // type escapes this catch and fails the test.
        try {
            run();
            ADD_FAILURE() << "accepted";
        } catch (const ApiClientError& error) {
            EXPECT_EQ(error.status(), c.status);
        }
    }
}

// get accepts only 200; post and put accept 200 and 201; delete accepts only 200, so 204 is
// rejected; upload accepts 201 and 200. Every other status listed is rejected.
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
        // Names each instance after its row, for example "upload_413".
        return std::string(row.param.operation) + "_" + std::to_string(row.param.status);
    });

TEST_F(ApiClientTest, UploadSendsTheMultipartBodyByteForByte) {
    signIn(QStringLiteral("tok"));
    server.respond({201, R"({"success":true,"data":{"id":"c1","filename":"a.png",)"
                         R"("mimeType":"image/png","sizeBytes":3,"captureType":"screenshot",)"
                         R"("createdAt":"t"}})"});
    // The length is given explicitly because the data holds a NUL byte, which would otherwise end
    // the array early.
    const QByteArray file("\x89PNG\r\n\0x", 8);
    const auto answer = await(
        api.uploadFile<CaptureItem>(QStringLiteral("/captures/upload"), fileWith(file),
                                    QStringLiteral("my \"shot\".png"), QStringLiteral("image/png"),
                                    {{QStringLiteral("captureType"), QStringLiteral("screenshot")},
                                     {QStringLiteral("note"), QStringLiteral("ü")}}));
    ASSERT_TRUE(answer.data.has_value());
    EXPECT_EQ(answer.data->id, QStringLiteral("c1"));

    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    const QByteArray contentType = request.header("Content-Type");
    // The boundary must be an uppercase hex UUID in 8-4-4-4-12 form, with nothing after it.
    const QRegularExpression form(
        QStringLiteral("^multipart/form-data; "
                       "boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const auto match = form.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.data();
    const QByteArray b = match.captured(1).toLatin1();
    // The file part comes first; its quotes are sent as %22 and its type is its own header line.
    // Each field follows as its own part, in the order given, with the note's ü sent as its UTF-8
    // bytes. The body ends with the closing delimiter "--b--".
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
    // One read, and many reads of the network's chunk size.
    QByteArray large(5 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i) {
        // The values repeat every 251 bytes, and 251 divides no power-of-two chunk size, so a
        // dropped, repeated or reordered chunk changes the body.
        large[i] = static_cast<char>((i * 131) % 251);
    }
    for (const QByteArray& bytes : {QByteArray("\x89PNG\r\n\0x", 8), large}) {
        const QString path = fileWith(bytes);
        server.clearRequests();
        const ApiClient::FormFields fields{{QStringLiteral("folderId"), QStringLiteral("x")}};
        await(api.uploadFile<UpdatedResponse>(QStringLiteral("/files/upload"), path,
                                              QStringLiteral("f.bin"),
                                              QStringLiteral("application/octet-stream"), fields));
        ASSERT_EQ(server.requests().size(), 1);
        const auto& request = server.requests().at(0);
        // The boundary is the text after the last '=' in Content-Type.
        const QByteArray boundary = request.header("Content-Type").split('=').last();
        EXPECT_EQ(request.body, multipartBody(boundary, bytes, QStringLiteral("f.bin"),
                                              QStringLiteral("application/octet-stream"), fields));
    }
}

TEST_F(ApiClientTest, AFileThatIsMissingOrChangesWhileSentFailsWithTheReason) {
    server.respond({201, R"({"success":true})"});
    // A missing file fails with LocalFileError before anything is sent.
    EXPECT_THROW(await(api.uploadFile<UpdatedResponse>(
                     QStringLiteral("/x"), folder.filePath(QStringLiteral("gone")),
                     QStringLiteral("gone"), QStringLiteral("text/plain"))),
                 LocalFileError);
    EXPECT_TRUE(server.requests().isEmpty());

    // Grows while a slow service takes it in: far more than the connection's buffers hold, so
    // that the end of the file is still to be read when it grows.
    server.setReadLimit(1024 * 1024);
    const QString path = folder.filePath(QStringLiteral("growing.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64 * 1024 * 1024, 'a'));
    file.flush();
    Transfer transfer;
    auto sending =
        api.uploadFile<UpdatedResponse>(QStringLiteral("/x"), path, QStringLiteral("growing.log"),
                                        QStringLiteral("text/plain"), {}, &transfer);
    // Waits until some bytes have gone out, so the file grows after the upload has started rather
    // than before it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return transfer.sent() > 0; }));
    file.write("more");
    file.flush();
    try {
        // The longer 30 s wait leaves room for the slowed transfer to reach the changed end of the
        // file.
        await(std::move(sending), 30s);
        ADD_FAILURE() << "the upload of a changed file succeeded";
    } catch (const LocalFileError& error) {
        EXPECT_STREQ(error.what(), "the file changed while it was being sent");
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiClientTest, A413SaysTheLimitAndLargerFilesAreThenRefusedUnsent) {
    // 2 MiB is 2097152 bytes, above the 1572864-byte limit announced below.
    const QString large = fileWith(QByteArray(2 * 1024 * 1024, 'x'), QStringLiteral("large.bin"));
    const auto upload = [&](const QString& path) {
        await(api.uploadFile<UpdatedResponse>(QStringLiteral("/files/upload"), path,
                                              QStringLiteral("f.bin"),
                                              QStringLiteral("application/octet-stream")));
    };
    const auto refusalOf = [&](const QString& path) -> std::optional<ApiClientError> {
        try {
            upload(path);
        } catch (const ApiClientError& error) {
            return error;
        }
        return std::nullopt;
    };
    // A refusal without a limit says so without one.
    server.respond({413, R"({"success":false})"});
    std::optional<ApiClientError> refused = refusalOf(large);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status(), 413);
    // A 413 without limitBytes gives the plain text and records no limit.
    EXPECT_EQ(refused->tooLargeText(), QStringLiteral("File too large"));
    EXPECT_EQ(api.uploadLimit(), std::nullopt);

    server.respond({413, R"({"success":false,"error":{"code":"payload_too_large",)"
                         R"("message":"too large","limitBytes":1572864}})"});
    refused = refusalOf(large);
    ASSERT_TRUE(refused.has_value());
    // 1572864 is 1.5 × 1048576, so "MB" in the text means 1024 × 1024 bytes.
    EXPECT_EQ(refused->tooLargeText(), QStringLiteral("File too large (limit 1.5 MB)"));
    EXPECT_EQ(api.uploadLimit(), 1572864);

    // Known now: a larger file is refused before a byte goes out, a smaller one is sent.
    server.clearRequests();
    server.respond({201, R"({"success":true})"});
    // With the limit now known, the 2 MiB file is refused with no request sent, even though the
    // server would answer 201.
    refused = refusalOf(large);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->tooLargeText(), QStringLiteral("File too large (limit 1.5 MB)"));
    EXPECT_TRUE(server.requests().isEmpty());
    // A five-byte file is under the limit, so it is still sent.
    EXPECT_NO_THROW(upload(fileWith("small", QStringLiteral("small.bin"))));
    EXPECT_EQ(server.requests().size(), 1);
}

// A scripted answer, and whether the download must replace the destination with that answer's
// body.
struct DownloadCase {
    const char* name;
    ScriptedResponse answer;
    bool replaced;
};
void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

class ApiClientDownload : public ApiClientTest, public testing::WithParamInterface<DownloadCase> {
public:
    // A body of several pieces, none like the next.
    static QByteArray body() {
        // Each 4096-byte piece shifts the sequence by one, so neighbouring pieces differ and a
        // misplaced piece changes the file.
        QByteArray bytes(3 * 1024 * 1024 + 11, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 7 + i / 4096) % 253);
        }
        return bytes;
    }
};

TEST_P(ApiClientDownload, ReplacesTheDestinationOnlyWithAWholeAcceptedBody) {
    const DownloadCase& c = GetParam();
    // The destination already holds text that must survive every failed download.
    const QString destination = fileWith("what was there", QStringLiteral("kept.png"));
    server.respond(c.answer);
    bool failed = false;
    try {
        await(api.download(QStringLiteral("/files/f1/download"), destination));
    } catch (const ApiFailure&) {
        failed = true;
    }
    QFile kept(destination);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(failed, !c.replaced);
    // The file holds either the new body in full or the text it held before, nothing in between.
    EXPECT_TRUE(kept.readAll() == (c.replaced ? c.answer.body : "what was there"));
    // Nothing half written is left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("kept.png")});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ApiClientDownload,
    testing::Values(DownloadCase{"whole", {200, ApiClientDownload::body(), "image/png"}, true},
                    DownloadCase{"empty", {200, {}, "image/png"}, true},
                    DownloadCase{"cutShort",
                                 {200, ApiClientDownload::body(), "image/png", {}, false, 1500000},
                                 false},
                    DownloadCase{"cutBeforeTheBody",
                                 {200, ApiClientDownload::body(), "image/png", {}, false, 0},
                                 false},
                    DownloadCase{"notFound", {404, R"({"success":false})"}, false},
                    DownloadCase{"created", {201, ApiClientDownload::body(), "image/png"}, false}),
    [](const testing::TestParamInfo<DownloadCase>& row) { return std::string(row.param.name); });

// The parent folder does not exist, so the download fails with LocalFileError before any request.
TEST_F(ApiClientTest, ADownloadToAPlaceThatCannotBeWrittenAsksNothing) {
    EXPECT_THROW(await(api.download(QStringLiteral("/files/f1/download"),
                                    folder.filePath(QStringLiteral("missing/f.png")))),
                 LocalFileError);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Quotes, CR and LF in the file name are percent-encoded, while a literal % stays as it is. Six
// CRLFs is exactly the count of a body with no fields, so the name adds no line of its own.
TEST_F(ApiClientTest, AFileNameCannotEndItsValueOrAddHeaderLines) {
    const QByteArray body = multipartBody("B", "data", QStringLiteral("a\"b\r\nX-Evil: 1\n%.png"),
                                          QStringLiteral("image/png"), {});
    EXPECT_TRUE(body.contains("filename=\"a%22b%0D%0AX-Evil: 1%0A%.png\"\r\n")) << body.data();
    EXPECT_EQ(body.count("\r\n"), 6);
}

TEST_F(ApiClientTest, UploadWithoutFieldsHasTheFilePartAndTheClosingDelimiterOnly) {
    const QByteArray body =
        multipartBody("B", "data", QStringLiteral("f.mp4"), QStringLiteral("video/mp4"), {});
    // With no fields, the file part is followed directly by the closing delimiter "--B--".
    EXPECT_EQ(body, QByteArray("--B\r\nContent-Disposition: form-data; name=\"file\"; "
                               "filename=\"f.mp4\"\r\nContent-Type: video/mp4\r\n\r\ndata\r\n"
                               "--B--\r\n"));
}

TEST_F(ApiClientTest, AnAnswerLargerThanTheBoundIsCutOffWithAClearFailure) {
    // Bounds answers at 1 MiB; the scripted answer is over 3 MiB.
    api.setLargestAnswer(1024 * 1024);
    server.respond({200, R"({"success":true,"data":[)" + QByteArray(3 * 1024 * 1024, ' ') + "]}"});
    try {
        await(api.get<QList<NoteItem>>(QStringLiteral("/notes")));
        ADD_FAILURE() << "a too large answer was read";
    } catch (const DecodingError& error) {
        EXPECT_STREQ(error.what(), "the answer is larger than 1 MB");
    }
    // A small answer afterwards still succeeds, so the cut-off leaves the client usable.
    server.respond({200, R"({"success":true,"data":[]})"});
    EXPECT_NO_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/notes"))));
}

TEST_F(ApiClientTest, BadBaseUrlsFailWithoutSending) {
    signIn(QStringLiteral("tok"));
    // An empty URL, text that is not a URL, a non-http scheme and http with no host are each
    // refused before a request goes out.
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
    // A remote host over plain http must be refused unsent, and the error text must not contain
    // the token.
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
    // Only the two loopback requests reach the server.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ApiClientTest, TransportFailuresAndBadBodiesAreDistinguishable) {
    api.setTransferTimeout(300ms);
    // The answer is scripted with 3 s, ten times the 300 ms transfer timeout, so the client gives
    // up first and reports a timeout.
    server.respond({200, R"({"success":true})", "application/json", 3s});
    try {
        await(api.get<QList<NoteItem>>(QStringLiteral("/slow")));
        FAIL() << "no time-out";
    } catch (const TransportError& error) {
        EXPECT_TRUE(error.isTimeout());
    }

    // A body that is not JSON, and JSON without a success field, both fail as DecodingError and
    // not as TransportError.
    server.respond({200, "<html>", "text/html"});
    EXPECT_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/html"))), DecodingError);

    server.respond({200, R"({"data":[]})"});
    EXPECT_THROW(await(api.get<QList<NoteItem>>(QStringLiteral("/nosuccess"))), DecodingError);

    // A connection closed with no answer fails as TransportError.
    ScriptedResponse dropped;
    dropped.dropConnection = true;
    server.respond(dropped);
    EXPECT_THROW(await(api.deleteResource(QStringLiteral("/drop"))), TransportError);
}

}  // namespace
