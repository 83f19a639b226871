/*
 * Tests FileService against a FakeServiceBackend loopback server, with FakeFileDialogs installed
 * as the platform's file dialogs. It covers listings, breadcrumb navigation, folder creation,
 * uploads, deletions and downloads. Each test awaits the shared FileService's coroutines, then
 * compares the request targets the backend recorded with what AppState holds afterwards. SetUp
 * makes any unrouted request answer with an empty success list, so the reload after a mutation
 * succeeds unless a test routes otherwise. FileService and AppState are shared, so state such as
 * the current folder carries from one call to the next within a test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/AppState.h"
#include "files/FileService.h"
#include "platform/FileDialogs.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeServiceBackend.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::idsOf;
using testing_support::ScriptedResponse;

// Has a name and no filename, which is the shape FileService treats as a folder.
QJsonObject folderJson(const QString& id, const QString& name) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
}

// Has a filename and no name, so it lists as a file.
QJsonObject fileJson(const QString& id, const QString& filename) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("filename"), filename},
            {QStringLiteral("sizeBytes"), 3},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
}

// Builds entries directly, for seeding AppState without a request. With name left empty, the entry
// counts as a file in the table below.
FileListEntry fileEntry(const QString& id, std::optional<QString> filename,
                        std::optional<QString> name = std::nullopt) {
    FileListEntry entry;
    entry.id = id;
    entry.filename = std::move(filename);
    entry.name = std::move(name);
    entry.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    return entry;
}

class FileServiceTest : public testing::Test {
protected:
    void SetUp() override {
        Platform::install<FileDialogs>(dialogs);
        backend.server.respond(FakeServiceBackend::ok(QJsonArray{}));
    }

    // An absent message reads as an empty string, so rows expecting no status compare against
    // QString().
    QString statusMessage() const { return AppState::shared().statusMessage().value_or(QString()); }

    // The placeholder never equals expected contents, so a missing destination fails the
    // comparison instead of matching empty.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    FakeServiceBackend backend;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    FileService& files = FileService::shared();
};

TEST_F(FileServiceTest, FolderTestAndDisplayName) {
    struct Row {
        std::optional<QString> name;
        std::optional<QString> filename;
        bool folder;
        QString shown;
    };
    // A name alone marks a folder. A filename wins for display even when a name is present, and an
    // entry with neither is a file shown as "Unknown".
    const Row rows[] = {
        {QStringLiteral("Docs"), std::nullopt, true, QStringLiteral("Docs")},
        {std::nullopt, QStringLiteral("a.txt"), false, QStringLiteral("a.txt")},
        {QStringLiteral("Docs"), QStringLiteral("a.txt"), false, QStringLiteral("a.txt")},
        {std::nullopt, std::nullopt, false, QStringLiteral("Unknown")},
    };
    for (const Row& row : rows) {
        const FileListEntry entry = fileEntry(QStringLiteral("x"), row.filename, row.name);
        EXPECT_EQ(FileService::isFolder(entry), row.folder) << row.shown.toStdString();
        EXPECT_EQ(FileService::displayName(entry), row.shown);
    }
}

TEST_F(FileServiceTest, BreadcrumbsFollowNavigationAndEachStepLists) {
    // Before any navigation, there is one root crumb labelled "Files" with no id.
    ASSERT_EQ(files.breadcrumbs().size(), 1);
    EXPECT_EQ(files.breadcrumbs()[0], (Breadcrumb{std::nullopt, QStringLiteral("Files")}));
    EXPECT_EQ(files.currentFolderId(), std::nullopt);

    // The count at the end covers both folder navigations and both in-range breadcrumb calls. The
    // out-of-range calls are expected to add no emission.
    QSignalSpy changed(&files, &FileService::breadcrumbsChanged);
    await(files.load(std::nullopt));
    await(files.navigateToFolder(QStringLiteral("a1"), QStringLiteral("A")));
    await(files.navigateToFolder(QStringLiteral("b2"), QStringLiteral("B")));
    ASSERT_EQ(files.breadcrumbs().size(), 3);
    EXPECT_EQ(files.breadcrumbs()[1], (Breadcrumb{QStringLiteral("a1"), QStringLiteral("A")}));
    EXPECT_EQ(files.currentFolderId(), QStringLiteral("b2"));

    // Out of range: nothing changes and nothing is requested.
    await(files.navigateToBreadcrumb(3));
    // With three crumbs, the valid indexes are 0 to 2, so 3 and -1 both fall outside. The five
    // expected targets show neither sent a request.
    await(files.navigateToBreadcrumb(-1));
    EXPECT_EQ(files.breadcrumbs().size(), 3);

    await(files.navigateToBreadcrumb(2));  // the last crumb again: a reload
    // Going to crumb 0 drops everything after the root and lists the root again.
    await(files.navigateToBreadcrumb(0));
    ASSERT_EQ(files.breadcrumbs().size(), 1);
    EXPECT_EQ(files.currentFolderId(), std::nullopt);
    EXPECT_EQ(changed.count(), 4);

    // Five targets: the first load, two navigations, the reload of b2 and the return to the root.
    // Each one has a folderId only when it is inside a folder.
    const QList<QByteArray> expected{
        "GET /files?pageSize=100&sort=createdAt&order=desc",
        "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=a1",
        "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=b2",
        "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=b2",
        "GET /files?pageSize=100&sort=createdAt&order=desc",
    };
    EXPECT_EQ(backend.targets(), expected);
}

TEST_F(FileServiceTest, AnOlderFolderListingThatArrivesLastIsNotShown) {
    // The a1 answer is held 300 ms, so the b2 listing arrives first even though it was requested
    // second.
    backend.server.setHandler([](const testing_support::RecordedRequest& request) {
        const bool older = request.target.endsWith("folderId=a1");
        ScriptedResponse answer = FakeServiceBackend::ok(QJsonArray{fileJson(
            older ? QStringLiteral("in-a") : QStringLiteral("in-b"), QStringLiteral("x"))});
        answer.delay = std::chrono::milliseconds(older ? 300 : 0);
        return answer;
    });
    QCoro::Task<void> older = files.load(QStringLiteral("a1"));
    QCoro::Task<void> newer = files.load(QStringLiteral("b2"));
    // Both loads are awaited before the check, so the stale a1 answer has arrived too, and must
    // not replace the b2 listing.
    await(std::move(newer));
    await(std::move(older));
    EXPECT_EQ(idsOf(AppState::shared().fileEntries()), QList<QString>{QStringLiteral("in-b")});
}

TEST_F(FileServiceTest, ListingIdsAreQueryEncodedSoTheyCannotAddParameters) {
    await(
        files.load(QStringLiteral("a&pageSize=1"), QStringLiteral("name"), QStringLiteral("asc")));
    // An empty id sends folderId= with nothing after it; a std::nullopt id leaves the parameter
    // out.
    await(files.load(QString()));  // an empty id still asks for that folder
    EXPECT_EQ(
        backend.targets(),
        (QList<QByteArray>{"GET /files?pageSize=100&sort=name&order=asc&folderId=a%26pageSize%3D1",
                           "GET /files?pageSize=100&sort=createdAt&order=desc&folderId="}));
}

TEST_F(FileServiceTest, ListingAnswers) {
    struct Row {
        const char* what;
        ScriptedResponse answer;
        QList<QString> listed;  // the list before the load is {"old"}
        QString status;
    };
    // A success with data replaces {"old"} in order, and a success without data empties the list.
    // A 500, or an id given as a number, keeps {"old"} and sets the failure status.
    const Row rows[] = {
        {"entries in order",
         FakeServiceBackend::ok(QJsonArray{fileJson(QStringLiteral("f2"), QStringLiteral("b.txt")),
                                           folderJson(QStringLiteral("d1"), QStringLiteral("D"))}),
         {QStringLiteral("f2"), QStringLiteral("d1")},
         QString()},
        {"no data empties the list", FakeServiceBackend::ok(), {}, QString()},
        {"server error",
         FakeServiceBackend::failure(500),
         {QStringLiteral("old")},
         QStringLiteral("Failed to load files")},
        {"malformed",
         {200, "{\"success\":true,\"data\":[{\"id\":1}]}"},
         {QStringLiteral("old")},
         QStringLiteral("Failed to load files")},
    };
    for (const Row& row : rows) {
        // AppState is shared, so each row starts from the same one-entry list and a cleared
        // status.
        AppState::shared().setFileEntries({fileEntry(QStringLiteral("old"), QStringLiteral("o"))});
        AppState::shared().setStatusMessage(std::nullopt);
        backend.server.respond(row.answer);
        await(files.load(std::nullopt));
        EXPECT_EQ(idsOf(AppState::shared().fileEntries()), row.listed) << row.what;
        EXPECT_EQ(statusMessage(), row.status) << row.what;
    }
}

TEST_F(FileServiceTest, CreateFolderSendsParentOnlyInsideAFolderAndReloads) {
    // Only the POST is routed; the reload GETs fall through to SetUp's empty list.
    backend.server.route(
        "POST", QStringLiteral("/files/folder"),
        FakeServiceBackend::ok(QJsonObject{{QStringLiteral("id"), QStringLiteral("n")},
                                           {QStringLiteral("name"), QStringLiteral("New")}},
                               201));
    EXPECT_TRUE(await(files.createFolder(QStringLiteral("At root"))));
    await(files.navigateToFolder(QStringLiteral("a1"), QStringLiteral("A")));
    EXPECT_TRUE(await(files.createFolder(QStringLiteral("Inside"))));

    EXPECT_EQ(
        backend.targets(),
        (QList<QByteArray>{
            "POST /files/folder", "GET /files?pageSize=100&sort=createdAt&order=desc",
            "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=a1", "POST /files/folder",
            "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=a1"}));
    // Request 0 is the root creation, so it carries no parentId. Request 3 is the creation inside
    // a1, after the root reload and the navigation GET.
    EXPECT_EQ(backend.jsonBody(0),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("At root")}}));
    EXPECT_EQ(backend.jsonBody(3),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("Inside")},
                           {QStringLiteral("parentId"), QStringLiteral("a1")}}));
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

TEST_F(FileServiceTest, CreateFolderFailureReportsAndDoesNotReload) {
    // The rejected POST is the only request, so no reload follows a failed creation.
    backend.server.route("POST", QStringLiteral("/files/folder"), FakeServiceBackend::failure(400));
    EXPECT_FALSE(await(files.createFolder(QStringLiteral("x"))));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to create folder"));
    EXPECT_EQ(backend.server.requests().size(), 1);
}

TEST_F(FileServiceTest, UploadSendsNameTypeAndFolderThenReloads) {
    // The length is given explicitly so the bytes after the NUL are kept, all 18 of them. This
    // checks that binary content reaches the form part unchanged.
    const QByteArray pdf("%PDF-1.4 \x00\x01 binary", 18);
    const QString path = dialogs->createFile(QStringLiteral("report.pdf"), pdf);
    backend.server.route("POST", QStringLiteral("/files/upload"),
                         FakeServiceBackend::ok(
                             QJsonObject{{QStringLiteral("id"), QStringLiteral("u")},
                                         {QStringLiteral("filename"), QStringLiteral("report.pdf")},
                                         {QStringLiteral("r2Key"), QStringLiteral("k")}},
                             201));
    await(files.uploadFile(path));
    await(files.navigateToFolder(QStringLiteral("a1"), QStringLiteral("A")));
    // An extension with no known type is sent as application/octet-stream.
    await(files.uploadFile(dialogs->createFile(QStringLiteral("data.nosuchextension"), "zz")));

    EXPECT_EQ(
        backend.targets(),
        (QList<QByteArray>{
            "POST /files/upload", "GET /files?pageSize=100&sort=createdAt&order=desc",
            "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=a1", "POST /files/upload",
            "GET /files?pageSize=100&sort=createdAt&order=desc&folderId=a1"}));
    // At the root, the multipart body has only the file part. Inside a folder, a folderId part
    // follows the file.
    const auto atRoot = backend.formParts(0);
    ASSERT_EQ(atRoot.size(), 1);  // no folderId field at the root
    EXPECT_EQ(atRoot[0].name, QStringLiteral("file"));
    EXPECT_EQ(atRoot[0].filename, QStringLiteral("report.pdf"));
    EXPECT_EQ(atRoot[0].contentType, "application/pdf");
    EXPECT_EQ(atRoot[0].data, pdf);

    const auto inFolder = backend.formParts(3);
    ASSERT_EQ(inFolder.size(), 2);
    EXPECT_EQ(inFolder[0].filename, QStringLiteral("data.nosuchextension"));
    EXPECT_EQ(inFolder[0].contentType, "application/octet-stream");
    EXPECT_EQ(inFolder[1].name, QStringLiteral("folderId"));
    EXPECT_EQ(inFolder[1].data, "a1");
    // The status names the most recent upload.
    EXPECT_EQ(statusMessage(), QStringLiteral("Uploaded data.nosuchextension"));
}

TEST_F(FileServiceTest, UploadFailures) {
    // A file that cannot be read is never sent.
    await(files.uploadFile(dialogs->folder.filePath(QStringLiteral("missing.txt"))));
    await(files.uploadFile(dialogs->folder.path()));
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to upload file"));

    AppState::shared().setStatusMessage(std::nullopt);
    // A 413 from the service also fails the upload, and is followed by no listing request.
    backend.server.route("POST", QStringLiteral("/files/upload"), FakeServiceBackend::failure(413));
    await(files.uploadFile(dialogs->createFile(QStringLiteral("big.bin"), "x")));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to upload file"));
    EXPECT_EQ(backend.targets(), QList<QByteArray>{"POST /files/upload"});  // no reload
}

TEST_F(FileServiceTest, DeletesRemoveEveryEntryWithTheIdOrNothingOnFailure) {
    // The id x appears twice, so a single delete must remove both entries. z is the only folder.
    const QList<FileListEntry> before{
        fileEntry(QStringLiteral("x"), QStringLiteral("1")),
        fileEntry(QStringLiteral("y"), QStringLiteral("2")),
        fileEntry(QStringLiteral("x"), QStringLiteral("3")),
        fileEntry(QStringLiteral("z"), std::nullopt, QStringLiteral("D"))};
    AppState::shared().setFileEntries(before);
    await(files.deleteFile(QStringLiteral("x")));
    EXPECT_EQ(idsOf(AppState::shared().fileEntries()),
              (QList<QString>{QStringLiteral("y"), QStringLiteral("z")}));
    await(files.deleteFolder(QStringLiteral("z")));
    EXPECT_EQ(idsOf(AppState::shared().fileEntries()), QList<QString>{QStringLiteral("y")});
    // / and ? become %2F and %3F, so the id cannot add a path segment or a query.
    await(files.deleteFile(QStringLiteral("a/b?c")));  // the id stays one path segment
    EXPECT_EQ(backend.targets(), (QList<QByteArray>{"DELETE /files/x", "DELETE /files/folder/z",
                                                    "DELETE /files/a%2Fb%3Fc"}));
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);

    AppState::shared().setFileEntries(before);
    // An empty 204 is not taken as success, so both deletes report a failure and the list stays
    // equal to before.
    backend.server.respond({204, {}});  // 204 is not a confirmed deletion
    await(files.deleteFile(QStringLiteral("x")));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to delete file"));
    await(files.deleteFolder(QStringLiteral("z")));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to delete folder"));
    EXPECT_EQ(AppState::shared().fileEntries(), before);
}

TEST_F(FileServiceTest, DownloadWritesTheExactBytesWhereTheUserChose) {
    // Byte i holds i*7 truncated to a char; for example, i = 37 gives 259, which is stored as 3. A
    // write that is shifted or cut short would not match.
    QByteArray payload(300 * 1024, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7);
    }
    backend.server.respond({200, payload, "application/octet-stream"});
    // The destination already holds different, shorter contents, so the equality below shows it
    // was fully replaced.
    const QString destination = dialogs->createFile(QStringLiteral("chosen.bin"), "old contents");
    dialogs->saveLocation = destination;

    QStringList statuses;
    // Records every status change in order, so both the in-progress message and the final one are
    // seen.
    QObject::connect(&AppState::shared(), &AppState::statusMessageChanged, [&statuses] {
        statuses.append(AppState::shared().statusMessage().value_or(QString()));
    });
    await(files.downloadFile(fileEntry(QStringLiteral("f;1?"), QStringLiteral("photo.png"))));

    EXPECT_EQ(dialogs->suggestedNames, QStringList{QStringLiteral("photo.png")});
    ASSERT_EQ(backend.server.requests().size(), 1);
    const auto& request = backend.server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    // The ; and ? in the id are percent-encoded as %3B and %3F within the path segment.
    EXPECT_EQ(request.target, "/files/f%3B1%3F/download");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + FakeServiceBackend::token);
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_EQ(readFile(destination), payload);
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Downloading photo.png..."),
                                     QStringLiteral("Saved photo.png")}));
    // Nothing but the destination is left behind.
    EXPECT_EQ(QDir(dialogs->folder.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("chosen.bin")});
}

TEST_F(FileServiceTest, DownloadFailuresLeaveTheDestinationUntouched) {
    const QString destination = dialogs->createFile(QStringLiteral("keep.txt"), "keep me");
    dialogs->saveLocation = destination;
    // Partial content, not-modified, unauthorized, missing and server-error answers all count as
    // failures, and none of them may overwrite the existing file.
    for (const int status : {206, 304, 401, 404, 500}) {
        AppState::shared().setStatusMessage(std::nullopt);
        backend.server.respond({status, "partial"});
        await(files.downloadFile(fileEntry(QStringLiteral("f"), QStringLiteral("a.txt"))));
        EXPECT_EQ(statusMessage(), QStringLiteral("Failed to download file")) << status;
        EXPECT_EQ(readFile(destination), "keep me") << status;
    }

    backend.server.respond({200, "body"});
    // A destination inside folders that do not exist cannot be written, so even a good 200 answer
    // ends in failure.
    dialogs->saveLocation = dialogs->folder.filePath(QStringLiteral("no/such/folder/a.txt"));
    await(files.downloadFile(fileEntry(QStringLiteral("f"), QStringLiteral("a.txt"))));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to download file"));

    // A connection dropped mid-answer must also leave the earlier contents in place.
    ScriptedResponse dropped;
    dropped.dropConnection = true;
    backend.server.respond(dropped);
    dialogs->saveLocation = destination;
    await(files.downloadFile(fileEntry(QStringLiteral("f"), QStringLiteral("a.txt"))));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to download file"));
    EXPECT_EQ(readFile(destination), "keep me");
}

TEST_F(FileServiceTest, DownloadDoesNothingForFoldersOrACancelledDialog) {
    AppState::shared().setStatusMessage(std::nullopt);
    // A folder entry is never downloaded, so no save dialog is opened.
    await(files.downloadFile(fileEntry(QStringLiteral("d"), std::nullopt, QStringLiteral("Docs"))));
    EXPECT_TRUE(dialogs->suggestedNames.isEmpty());

    // std::nullopt stands for a cancelled save dialog. The dialog is still offered the filename,
    // but nothing is requested and no status is set.
    dialogs->saveLocation = std::nullopt;
    // Both names present: a file, shown by its filename.
    await(files.downloadFile(
        fileEntry(QStringLiteral("f"), QStringLiteral("a.txt"), QStringLiteral("A"))));
    EXPECT_EQ(dialogs->suggestedNames, QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

}  // namespace
