/*
 * Tests the FileDropService upload path against FakeServiceBackend. Each test installs fake file
 * dialogs and host info through Platform, scripts the backend's answer, and runs uploadFileFromURL
 * or uploadFile to completion with await. It then checks the recorded requests, the multipart form
 * parts, the AppState status message and isUploading. SetUp scripts a default 201 answer, which a
 * test replaces by calling respond again before it uploads. The service is the shared instance
 * rather than one per test, so tests end by checking that it is idle.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/AppState.h"
#include "drop/FileDropService.h"
#include "platform/FileDialogs.h"
#include "platform/HostInfo.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeHostInfo.h"
#include "support/FakeServiceBackend.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::ScriptedResponse;
using testing_support::waitUntil;
using namespace std::chrono_literals;

class FileDropServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // Installed before any upload so the service's file and host lookups reach these fakes for
        // the whole test.
        Platform::install<FileDialogs>(dialogs);
        Platform::install<HostInfo>(host);
        // Default answer is a 201 whose data carries an id; tests that need another answer call
        // respond again, which replaces it.
        backend.server.respond(
            FakeServiceBackend::ok(QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")}}, 201));
    }

    // Yields an empty string when no status is set, so tests can compare it directly without
    // unwrapping the optional.
    QString statusMessage() const { return AppState::shared().statusMessage().value_or(QString()); }

    FakeServiceBackend backend;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    std::shared_ptr<FakeHostInfo> host = std::make_shared<FakeHostInfo>();
    // A reference to the process-wide instance; the fixture does not own it.
    FileDropService& drop = FileDropService::shared();
};

TEST_F(FileDropServiceTest, UploadsTheFileWithItsNameTypeAndThisComputersName) {
    // Passing an explicit length keeps the bytes after the embedded zero, which a plain C-string
    // constructor would cut off; the test later checks that these exact bytes reach the file part.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\x00 image", 16);
    // The space in the name checks that the filename is sent as given.
    const QString path = dialogs->createFile(QStringLiteral("shot one.png"), bytes);
    QStringList statuses;
    // Records every status change in order, so the test also sees the intermediate "Uploading
    // file..." and not only the final message.
    QObject::connect(&AppState::shared(), &AppState::statusMessageChanged, [&statuses] {
        statuses.append(AppState::shared().statusMessage().value_or(QString()));
    });

    await(drop.uploadFileFromURL(QUrl::fromLocalFile(path)));

    // ASSERT so that the following index into requests()[0] is only reached when exactly one
    // request was made.
    ASSERT_EQ(backend.targets(), QList<QByteArray>{"POST /drops/upload"});
    EXPECT_EQ(backend.server.requests()[0].header("Authorization"),
              "Bearer " + FakeServiceBackend::token);
    // The parts are in body order: the file comes first and sourceDevice second.
    const auto parts = backend.formParts(0);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(parts[0].filename, QStringLiteral("shot one.png"));
    EXPECT_EQ(parts[0].contentType, "image/png");
    EXPECT_EQ(parts[0].data, bytes);
    EXPECT_EQ(parts[1].name, QStringLiteral("sourceDevice"));
    // The sourceDevice part carries the host name the fake reports.
    EXPECT_EQ(parts[1].data, "test-host");
    EXPECT_EQ(statuses,
              (QStringList{QStringLiteral("Uploading file..."), QStringLiteral("File uploaded!")}));
    EXPECT_FALSE(drop.isUploading());
}

TEST_F(FileDropServiceTest, WithoutAComputerNameTheDeviceIsLinuxAndUnknownTypesAreOctetStream) {
    // With no host name the device falls back to "Linux"; a name without an extension, such as
    // "notes", gets the octet-stream type.
    host->name = std::nullopt;
    await(drop.uploadFileFromURL(
        QUrl::fromLocalFile(dialogs->createFile(QStringLiteral("notes"), "n"))));
    const auto parts = backend.formParts(0);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].contentType, "application/octet-stream");
    EXPECT_EQ(parts[1].data, "Linux");
    // The static lookup works from the URL alone, so the path need not exist.
    EXPECT_EQ(FileDropService::mimeTypeForURL(QUrl::fromLocalFile(QStringLiteral("/x/a.pdf"))),
              QStringLiteral("application/pdf"));
}

TEST_F(FileDropServiceTest, IsUploadingOnlyWhileTheRequestRuns) {
    ScriptedResponse slow =
        FakeServiceBackend::ok(QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")}}, 201);
    // The delay keeps the request in flight long enough to see isUploading as true right after the
    // call returns its task.
    slow.delay = 300ms;
    backend.server.respond(slow);
    QSignalSpy changed(&drop, &FileDropService::isUploadingChanged);
    auto uploading = drop.uploadFileFromURL(
        QUrl::fromLocalFile(dialogs->createFile(QStringLiteral("a.txt"), "a")));
    // A QCoro task runs eagerly up to its first suspension, so the flag is already set here before
    // anything is awaited.
    EXPECT_TRUE(drop.isUploading());
    await(std::move(uploading));
    EXPECT_FALSE(drop.isUploading());
    // One change when the upload starts and one when it ends.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FileDropServiceTest, Failures) {
    struct Row {
        const char* what;
        ScriptedResponse answer;
        QString status;
    };
    // Each row scripts one answer and the status it must produce; the what text labels any
    // failure. A 201 without data gives the bare "Upload failed", a 204 counts as no upload, and a
    // numeric id makes the answer unreadable.
    const Row rows[] = {
        {"accepted without data", FakeServiceBackend::ok(QJsonValue::Undefined, 201),
         QStringLiteral("Upload failed")},
        {"refused", FakeServiceBackend::failure(403),
         QStringLiteral("Upload failed: the server answered with status 403")},
        {"too large", FakeServiceBackend::failure(413),
         QStringLiteral("Upload failed: File too large")},
        {"204 is no upload",
         {204, {}},
         QStringLiteral("Upload failed: the server answered with status 204")},
        {"unreadable answer",
         {201, "{\"success\":true,\"data\":{\"id\":7}}"},
         QStringLiteral("Upload failed: the server's answer could not be read")},
    };
    const QUrl file = QUrl::fromLocalFile(dialogs->createFile(QStringLiteral("a.txt"), "a"));
    // The same file is reused, and each respond replaces the previous answer before the next
    // upload.
    for (const Row& row : rows) {
        backend.server.respond(row.answer);
        await(drop.uploadFileFromURL(file));
        EXPECT_EQ(statusMessage(), row.status) << row.what;
        EXPECT_FALSE(drop.isUploading()) << row.what;
    }

    // A response that drops the connection gets its message text from the network layer, so only
    // the prefix and that some detail follows it are checked.
    ScriptedResponse dropped;
    dropped.dropConnection = true;
    backend.server.respond(dropped);
    await(drop.uploadFileFromURL(file));
    EXPECT_TRUE(statusMessage().startsWith(QStringLiteral("Upload failed: ")))
        << statusMessage().toStdString();
    EXPECT_GT(statusMessage().size(), QStringLiteral("Upload failed: ").size());
}

TEST_F(FileDropServiceTest, AFileThatCannotBeReadIsNeverSent) {
    // The path lies in the dialogs' folder but was never created; the status carries the system's
    // "No such file" text.
    await(drop.uploadFileFromURL(
        QUrl::fromLocalFile(dialogs->folder.filePath(QStringLiteral("gone.txt")))));
    EXPECT_TRUE(statusMessage().startsWith(QStringLiteral("Upload failed: ")));
    EXPECT_TRUE(statusMessage().contains(QStringLiteral("No such file"), Qt::CaseInsensitive))
        << statusMessage().toStdString();
    await(drop.uploadFileFromURL(QUrl::fromLocalFile(dialogs->folder.path())));  // a folder
    EXPECT_TRUE(statusMessage().startsWith(QStringLiteral("Upload failed: ")));
    // A URL that is not a local file is refused before any reading or sending.
    await(drop.uploadFileFromURL(QUrl(QStringLiteral("https://example.com/a.txt"))));
    EXPECT_EQ(statusMessage(), QStringLiteral("Upload failed: not a local file"));
    // None of the three attempts reached the server.
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_FALSE(drop.isUploading());
}

TEST_F(FileDropServiceTest, TheChooserUploadsTheOneChosenFileAndCancelUploadsNothing) {
    // With no fileToOpen set the chooser behaves as cancelled: it opens once and nothing is sent.
    await(drop.uploadFile());
    EXPECT_EQ(dialogs->openDialogs, 1);
    EXPECT_TRUE(backend.server.requests().isEmpty());

    dialogs->fileToOpen = dialogs->createFile(QStringLiteral("picked.txt"), "picked");
    await(drop.uploadFile());
    ASSERT_EQ(backend.server.requests().size(), 1);
    EXPECT_EQ(backend.formParts(0)[0].filename, QStringLiteral("picked.txt"));
    EXPECT_EQ(statusMessage(), QStringLiteral("File uploaded!"));
}

TEST_F(FileDropServiceTest, ThreeDroppedFilesUploadConcurrently) {
    ScriptedResponse slow =
        FakeServiceBackend::ok(QJsonObject{{QStringLiteral("id"), QStringLiteral("d1")}}, 201);
    slow.delay = 200ms;
    backend.server.respond(slow);
    int finished = 0;
    // Takes the upload task by value, awaits it to its end, then counts it, so finished tells how
    // many uploads have completed.
    auto count = [&finished](QCoro::Task<void> task) -> QCoro::Task<void> {
        co_await std::move(task);
        ++finished;
    };
    // The wrapper tasks are kept alive here and are not awaited, so all three run at once.
    std::vector<QCoro::Task<void>> running;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        running.push_back(count(drop.uploadFileFromURL(
            QUrl::fromLocalFile(dialogs->createFile(QString::fromLatin1(name), name)))));
    }
    // All three are on the wire before the first answer comes back.
    ASSERT_TRUE(waitUntil([this] { return backend.server.requests().size() == 3; }));
    EXPECT_EQ(finished, 0);
    // Polls until all three wrappers have finished.
    ASSERT_TRUE(waitUntil([&finished] { return finished == 3; }));
    QStringList names;
    for (qsizetype i = 0; i < 3; ++i) {
        names.append(backend.formParts(i)[0].filename);
    }
    // Requests may reach the server in any order, so the names are sorted before they are
    // compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("1.txt"), QStringLiteral("2.txt"),
                                  QStringLiteral("3.txt")}));
    EXPECT_EQ(statusMessage(), QStringLiteral("File uploaded!"));
    // isUploading turns false only after the last of the three uploads is done.
    EXPECT_FALSE(drop.isUploading());
}

}  // namespace
