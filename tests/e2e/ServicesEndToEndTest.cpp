/*
 * Runs the app's shared services end to end against a real development server that
 * startSignedInDevServer starts and signs in to for each test, with its own data folder. Each test
 * drives one service through create, change, list and delete, then checks the lists and the status
 * message the services leave in AppState::shared. Fake file dialogs and host info stand in for the
 * desktop. All traffic goes through ApiClient's shared QNetworkAccessManager, whose connection
 * cache is cleared before each server stop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroNetworkReply>

#include "SignedInDevServer.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "drop/FileDropService.h"
#include "files/FileService.h"
#include "notes/NoteService.h"
#include "platform/CredentialStore.h"
#include "platform/FileDialogs.h"
#include "platform/HostInfo.h"
#include "platform/Platform.h"
#include "shares/ShareService.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeHostInfo.h"
#include "support/QtPrinters.h"
#include "templates/TemplateService.h"

namespace {

using devserver::test::DevServerProcess;
using devserver::test::startSignedInDevServer;
using devserver::test::TempDir;
using testing_support::await;

// Empty when no status is set.
QString status() {
    return AppState::shared().statusMessage().value_or(QString());
}

// Linear search by id. The pointer refers into the given list and is valid only until that list
// changes.
template <typename Item>
const Item* findById(const QList<Item>& items, const QString& id) {
    for (const Item& item : items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The services signed in to a fresh development server with its own data folder.
class ServicesEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        // TempDir yields a filesystem path, so "/" appends the folder that the server uses for its
        // data.
        server = startSignedInDevServer(data.path() / "data");
        Platform::install<FileDialogs>(dialogs);
        Platform::install<HostInfo>(std::make_shared<FakeHostInfo>());
    }

    void TearDown() override {
        // Idle keep-alive connections would hold the server's stop for its keep-alive timeout.
        ApiClient::shared().network().clearConnectionCache();
        // Destroying the process object stops the server.
        server.reset();
    }

    // The HTTP status of a public share link on the web app.
    int publicLinkStatus(const QString& slug) {
        // Captures the slug by value so the coroutine does not depend on the caller's argument
        // after it suspends.
        auto fetch = [this, slug]() -> QCoro::Task<int> {
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/s/%2").arg(server->webPort()).arg(slug)));
            QNetworkReply* reply = ApiClient::shared().network().get(request);
            co_await reply;
            // Yields 0 when no HTTP answer arrived, since toInt on an empty attribute gives 0.
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            co_return code;
        };
        return await(fetch());
    }

    TempDir data;
    std::unique_ptr<DevServerProcess> server;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
};

TEST_F(ServicesEndToEndTest, FolderUploadListDownloadDelete) {
    FileService& files = FileService::shared();
    ASSERT_TRUE(await(files.createFolder(QStringLiteral("Reports"))));
    // A reference into AppState; it is read again after each service call, never cached as a copy.
    const QList<FileListEntry>& root = AppState::shared().fileEntries();
    ASSERT_EQ(root.size(), 1) << status().toStdString();
    ASSERT_TRUE(FileService::isFolder(root[0]));
    const QString folderId = root[0].id;

    // Entering the new folder lists its contents, which are still empty.
    await(files.navigateToFolder(folderId, FileService::displayName(root[0])));
    EXPECT_TRUE(AppState::shared().fileEntries().isEmpty());
    // 2 MiB plus 17 bytes: fillRange writes size/4 = 524292 words, that is 2097168 bytes, leaving
    // the last byte zero. The fixed seed 7 makes the content the same on every run.
    QByteArray bytes(2 * 1024 * 1024 + 17, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    await(files.uploadFile(dialogs->createFile(QStringLiteral("q1 report.pdf"), bytes)));
    EXPECT_EQ(status(), QStringLiteral("Uploaded q1 report.pdf"));
    ASSERT_EQ(AppState::shared().fileEntries().size(), 1);
    const FileListEntry uploaded = AppState::shared().fileEntries()[0];
    EXPECT_EQ(uploaded.filename, QStringLiteral("q1 report.pdf"));
    // The .pdf name leads to the PDF type being recorded for the file.
    EXPECT_EQ(uploaded.mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(uploaded.sizeBytes, bytes.size());

    // Creating a folder in here nests it; the root listing still shows only "Reports".
    ASSERT_TRUE(await(files.createFolder(QStringLiteral("Drafts"))));
    // Two entries now: the uploaded file and the nested Drafts folder.
    EXPECT_EQ(AppState::shared().fileEntries().size(), 2);

    const QString destination = dialogs->folder.filePath(QStringLiteral("downloaded.pdf"));
    // The fake save dialog returns this path as the chosen destination.
    dialogs->saveLocation = destination;
    await(files.downloadFile(uploaded));
    EXPECT_EQ(status(), QStringLiteral("Saved q1 report.pdf"));
    QFile saved(destination);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so a mismatch does not print both 2 MiB arrays.
    EXPECT_TRUE(saved.readAll() == bytes);

    await(files.deleteFile(uploaded.id));
    EXPECT_EQ(findById(AppState::shared().fileEntries(), uploaded.id), nullptr);
    // Reloading from the server shows the deletion was not only applied to the local list.
    await(files.load(folderId));
    EXPECT_EQ(findById(AppState::shared().fileEntries(), uploaded.id), nullptr);

    // Breadcrumb 0 is the root listing.
    await(files.navigateToBreadcrumb(0));
    ASSERT_EQ(AppState::shared().fileEntries().size(), 1);
    await(files.deleteFolder(folderId));
    EXPECT_TRUE(AppState::shared().fileEntries().isEmpty());
    // nullopt loads the root listing from the server.
    await(files.load(std::nullopt));
    EXPECT_TRUE(AppState::shared().fileEntries().isEmpty()) << status().toStdString();
}

TEST_F(ServicesEndToEndTest, DropUpload) {
    dialogs->fileToOpen = dialogs->createFile(QStringLiteral("hand-off.txt"), "for the phone");
    await(FileDropService::shared().uploadFile());
    EXPECT_EQ(status(), QStringLiteral("File uploaded!"));
    EXPECT_FALSE(FileDropService::shared().isUploading());
}

TEST_F(ServicesEndToEndTest, ADropLargerThanTheServiceTakesSaysItsLimit) {
    // Restarts the server with a 65536-byte upload limit, clearing idle connections first as
    // TearDown does.
    ApiClient::shared().network().clearConnectionCache();
    server.reset();
    server = startSignedInDevServer(data.path() / "small", {"--max-upload-bytes", "65536"});
    // Far more than the connection takes in before the refusal comes.
    const QUrl video = QUrl::fromLocalFile(
        dialogs->createFile(QStringLiteral("video.mp4"), QByteArray(8 * 1024 * 1024, 'v')));
    // Both attempts must give the same message, including the limit; 65536 bytes appear as 64 KB.
    for (int attempt = 0; attempt < 2; ++attempt) {
        await(FileDropService::shared().uploadFileFromURL(video));
        EXPECT_EQ(status(), QStringLiteral("Upload failed: File too large (limit 64 KB)"));
    }
    EXPECT_EQ(ApiClient::shared().uploadLimit(), 65536);
}

TEST_F(ServicesEndToEndTest, NoteLifecycle) {
    NoteService& notes = NoteService::shared();
    // createNote returns nullopt on failure, and the status then tells why.
    const std::optional<NoteItem> created = await(notes.createNote());
    ASSERT_TRUE(created.has_value()) << status().toStdString();
    EXPECT_TRUE(await(notes.updateNote(created->id, QStringLiteral("Groceries & more"),
                                       QStringLiteral("milk"), true, std::nullopt)));

    // Searching by the updated title finds the note, including the ampersand in it.
    await(notes.loadNotes(QStringLiteral("Groceries & more")));
    const NoteItem* found = findById(AppState::shared().notes(), created->id);
    ASSERT_NE(found, nullptr) << status().toStdString();
    EXPECT_EQ(found->title, QStringLiteral("Groceries & more"));
    EXPECT_EQ(found->content, QStringLiteral("milk"));
    EXPECT_TRUE(found->pinned);
    await(notes.loadNotes(QStringLiteral("no such words")));
    EXPECT_TRUE(AppState::shared().notes().isEmpty());

    await(notes.loadNotes());
    await(notes.deleteNote(created->id));
    EXPECT_EQ(findById(AppState::shared().notes(), created->id), nullptr);
    await(notes.loadNotes());
    EXPECT_TRUE(AppState::shared().notes().isEmpty());
    // No call in the lifecycle left a status message set.
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

TEST_F(ServicesEndToEndTest, TemplateLifecycle) {
    TemplateService& templates = TemplateService::shared();
    const std::optional<SnippetItem> created = await(templates.createSnippet(
        QStringLiteral("hello.world"), QStringLiteral("Hello"),
        QStringLiteral("console.log('hi')\n"), QStringLiteral("javascript")));
    ASSERT_TRUE(created.has_value()) << status().toStdString();
    // The nullopt arguments leave those fields unchanged, so the shortcut and category keep their
    // created values.
    EXPECT_TRUE(await(templates.updateSnippet(created->id, std::nullopt, QStringLiteral("Greeting"),
                                              std::nullopt, std::nullopt)));

    await(templates.loadSnippets(QStringLiteral("Greeting")));
    const SnippetItem* found = findById(AppState::shared().snippets(), created->id);
    ASSERT_NE(found, nullptr) << status().toStdString();
    EXPECT_EQ(found->shortcut, QStringLiteral("hello.world"));
    EXPECT_EQ(found->category, QStringLiteral("javascript"));
    EXPECT_EQ(found->usageCount, 0);

    // Expanding returns the stored content and counts one use, as the reload below shows.
    EXPECT_EQ(await(templates.expandSnippet(QStringLiteral("hello.world"))),
              QStringLiteral("console.log('hi')\n"));
    EXPECT_EQ(await(templates.expandSnippet(QStringLiteral("no.such.key"))), std::nullopt);
    await(templates.loadSnippets());
    found = findById(AppState::shared().snippets(), created->id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->usageCount, 1);

    await(templates.deleteSnippet(created->id));
    await(templates.loadSnippets());
    EXPECT_TRUE(AppState::shared().snippets().isEmpty());
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

TEST_F(ServicesEndToEndTest, ShareDisableEnableDelete) {
    // An eight-byte file in the test's data folder serves as the screenshot to share.
    const QString png = QString::fromStdString((data.path() / "shot.png").string());
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
    file.close();
    // Uploads a capture and creates a share for it straight through ApiClient, returning the
    // share's data.
    auto share = [png]() -> QCoro::Task<ShareResponse> {
        const ApiClient::FormFields fields{
            {QStringLiteral("captureType"), QStringLiteral("screenshot")}};
        const auto capture = co_await ApiClient::shared().uploadFile<CaptureItem>(
            QStringLiteral("/captures/upload"), png, QStringLiteral("shot.png"),
            QStringLiteral("image/png"), fields);
        const QJsonObject body{{QStringLiteral("captureId"), capture.data.value().id}};
        co_return (
            co_await ApiClient::shared().post<ShareResponse>(QStringLiteral("/shares"), body))
            .data.value();
    };
    const ShareResponse link = await(share());
    // An active share's public link answers 200.
    EXPECT_EQ(publicLinkStatus(link.slug), 200);

    ShareService& shares = ShareService::shared();
    await(shares.loadShares());
    ASSERT_NE(findById(AppState::shared().shares(), link.id), nullptr) << status().toStdString();
    EXPECT_TRUE(findById(AppState::shared().shares(), link.id)->isActive);

    await(shares.toggleActive(link.id, false));
    EXPECT_FALSE(findById(AppState::shared().shares(), link.id)->isActive);
    // A disabled share's link no longer answers 200.
    EXPECT_NE(publicLinkStatus(link.slug), 200);
    await(shares.loadShares());
    EXPECT_FALSE(findById(AppState::shared().shares(), link.id)->isActive);

    await(shares.toggleActive(link.id, true));
    await(shares.loadShares());
    EXPECT_TRUE(findById(AppState::shared().shares(), link.id)->isActive);
    EXPECT_EQ(publicLinkStatus(link.slug), 200);

    await(shares.deleteShare(link.id));
    EXPECT_EQ(findById(AppState::shared().shares(), link.id), nullptr);
    await(shares.loadShares());
    EXPECT_TRUE(AppState::shared().shares().isEmpty());
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

}  // namespace
