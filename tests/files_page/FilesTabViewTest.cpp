/*
 * Tests the files page against a fake HTTP backend and fake file dialogs, plus the static detail
 * formatters of FilesTabView. The fixture registers FakeFileDialogs as the platform FileDialogs.
 * It also installs a handler that answers every GET /files listing with one subfolder and one file
 * "f". Each test opens the page and waits until the shared AppState holds those two entries. It
 * then clicks rows, row actions or toolbar buttons found by object name, and checks the requests
 * sent, the breadcrumb buttons and which view the stacked widget shows.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppState.h"
#include "files/FileService.h"
#include "files/FilesTabView.h"
#include "platform/FileDialogs.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeServiceBackend.h"
#include "support/QtPrinters.h"
#include "ui/RowActionDelegate.h"

namespace {

using testing_support::FakeServiceBackend;
using testing_support::waitUntil;

// The name is "Folder " plus the id, so after opening folder "sub" its crumb reads "Folder sub".
QJsonObject folderJson(const QString& id) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), QStringLiteral("Folder ") + id},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
}

// sizeBytes is left out when no size is given, which gives a file of unknown size.
QJsonObject fileJson(const QString& id, std::optional<qint64> size = std::nullopt) {
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("filename"), id + QStringLiteral(".txt")},
                     {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
    if (size) {
        json.insert(QStringLiteral("sizeBytes"), *size);
    }
    return json;
}

// A name without a filename makes the folder case below; a filename without a name makes the file
// case.
FileListEntry entry(std::optional<QString> name, std::optional<QString> filename,
                    std::optional<qint64> size) {
    FileListEntry item;
    item.id = QStringLiteral("x");
    item.name = std::move(name);
    item.filename = std::move(filename);
    item.sizeBytes = size;
    return item;
}

// 2048 bytes formats as "2 KB". The list detail is empty for a folder or an unknown size, while
// the tile shows "Folder", or "0 B" for an unknown size.
TEST(EntryDetails, ListShowsKnownFileSizesOnlyAndTheGridCountsUnknownAsZero) {
    const auto noSize = entry(std::nullopt, QStringLiteral("a.txt"), std::nullopt);
    const auto sized = entry(std::nullopt, QStringLiteral("a.txt"), 2048);
    const auto folder = entry(QStringLiteral("Docs"), std::nullopt, 4096);
    EXPECT_EQ(FilesTabView::listDetail(noSize), std::nullopt);
    EXPECT_EQ(FilesTabView::listDetail(sized), QStringLiteral("2 KB"));
    EXPECT_EQ(FilesTabView::listDetail(folder), std::nullopt);
    EXPECT_EQ(FilesTabView::tileDetail(noSize), QStringLiteral("0 B"));
    EXPECT_EQ(FilesTabView::tileDetail(sized), QStringLiteral("2 KB"));
    EXPECT_EQ(FilesTabView::tileDetail(folder), QStringLiteral("Folder"));
}

class FilesPageTest : public testing::Test {
protected:
    FilesPageTest() {
        // Registers the fake, so save and open choices return its preset paths and record how they
        // were called.
        Platform::install<FileDialogs>(dialogs);
        // Every folder lists one subfolder and one file.
        backend.server.setHandler([](const testing_support::RecordedRequest& request) {
            if (request.method == "GET" && request.path() == QLatin1String("/files")) {
                const QString target = QString::fromUtf8(request.target);
                // section returns whatever follows "folderId=". At the root there is no such
                // parameter, so at is empty and the subfolder id is "sub"; opening "sub" then
                // lists "subsub".
                const QString at = target.section(QStringLiteral("folderId="), 1);
                return FakeServiceBackend::ok(QJsonArray{folderJson(at + QStringLiteral("sub")),
                                                         fileJson(QStringLiteral("f"))});
            }
            // Any other request, such as a delete, upload, download or folder creation, gets an
            // empty object with status 201.
            return FakeServiceBackend::ok(QJsonObject{}, 201);
        });
    }

    void open() {
        page->resize(800, 600);
        page->show();
        // Two entries is the fake listing, so this waits for the first load to reach the shared
        // state.
        ASSERT_TRUE(waitUntil([] { return AppState::shared().fileEntries().size() == 2; }));
        // Lets the views take in the new rows before tests work out click positions from them.
        QCoreApplication::processEvents();
    }

    qsizetype requests() const { return backend.server.requests().size(); }
    // Reads the buttons filesCrumb0, filesCrumb1 and so on, stopping at the first one that is
    // missing or hidden, so hidden crumb buttons are never counted.
    QList<QString> crumbs() {
        QList<QString> names;
        for (int i = 0;; ++i) {
            auto* crumb = page->findChild<QPushButton*>(QStringLiteral("filesCrumb%1").arg(i));
            if (!crumb || !crumb->isVisibleTo(page.get())) {
                return names;
            }
            names.append(crumb->text());
        }
    }
    template <typename T>
    T* find(const char* name) {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* goUp() { return find<QPushButton>("filesGoUpButton"); }
    QListView* list() { return find<QListView>("filesListView"); }
    QListView* grid() { return find<QListView>("filesGridView"); }

    void clickRow(QListView* view, int row) {
        // Clicks the centre of the row's visual rect, so the view must already be laid out.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
    void clickAction(QListView* view, int row, const QString& action) {
        auto* delegate = qobject_cast<RowActionDelegate*>(view->itemDelegate());
        // A null point means the delegate draws no such action on that row; the assertion then
        // reports the action's name.
        const QPoint at = delegate->actionCenter(view->model()->index(row, 0), action);
        ASSERT_FALSE(at.isNull()) << action.toStdString();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    // Opens the first entry (a folder) of the current listing from the list.
    void openFirstFolder() {
        // At the root this is "sub". The load is done when the first entry becomes this id plus
        // "sub", for example "subsub".
        const QString folder = AppState::shared().fileEntries()[0].id;
        clickRow(list(), 0);
        ASSERT_TRUE(waitUntil([&] {
            return AppState::shared().fileEntries().value(0).id == folder + QStringLiteral("sub");
        }));
        QCoreApplication::processEvents();
    }

    FakeServiceBackend backend;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    // Held by pointer so a test can swap in a freshly built page.
    std::unique_ptr<FilesTabView> page = std::make_unique<FilesTabView>();
};

TEST_F(FilesPageTest, AtTheRootOneCrumbAndNoGoUp) {
    open();
    // The root listing is requested with no folderId parameter.
    EXPECT_EQ(backend.server.requests()[0].target, "/files?pageSize=100&sort=createdAt&order=desc");
    EXPECT_EQ(crumbs(), QList<QString>{QStringLiteral("Files")});
    EXPECT_FALSE(goUp()->isVisibleTo(page.get()));
}

TEST_F(FilesPageTest, GoUpFromTwoCrumbsReachesTheRootAndFromThreeTheMiddle) {
    open();
    openFirstFolder();
    EXPECT_EQ(crumbs(), (QList<QString>{QStringLiteral("Files"), QStringLiteral("Folder sub")}));
    ASSERT_TRUE(goUp()->isVisibleTo(page.get()));
    // Opening the first folder again goes from "sub" to "subsub", which gives a third crumb.
    openFirstFolder();
    EXPECT_EQ(crumbs().size(), 3);

    // Going up from three crumbs lands on the middle folder, shown by the same two names; going up
    // from two reaches the root and hides the button.
    goUp()->click();
    ASSERT_TRUE(waitUntil([] { return FileService::shared().breadcrumbs().size() == 2; }));
    EXPECT_EQ(crumbs(), (QList<QString>{QStringLiteral("Files"), QStringLiteral("Folder sub")}));
    goUp()->click();
    ASSERT_TRUE(waitUntil([] { return FileService::shared().breadcrumbs().size() == 1; }));
    EXPECT_FALSE(goUp()->isVisibleTo(page.get()));
}

TEST_F(FilesPageTest, ReopeningThePageReturnsToTheFolderInTheListView) {
    open();
    openFirstFolder();
    find<QAbstractButton>("filesViewThumbnails")->click();
    // Cleared so the count below covers only the new page's load.
    backend.server.clearRequests();
    // The fresh page reloads folder "sub", which the shared service kept. It shows the list view
    // even though thumbnails were chosen on the old page.
    page = std::make_unique<FilesTabView>();
    open();
    ASSERT_TRUE(waitUntil([this] { return requests() == 1; }));
    EXPECT_EQ(backend.server.requests()[0].target,
              "/files?pageSize=100&sort=createdAt&order=desc&folderId=sub");
    EXPECT_EQ(page->findChild<QStackedWidget*>()->currentWidget(), list());
}

TEST_F(FilesPageTest, SwitchingViewsKeepsTheEntries) {
    open();
    auto* content = page->findChild<QStackedWidget*>();
    EXPECT_EQ(content->currentWidget(), list());
    find<QAbstractButton>("filesViewThumbnails")->click();
    EXPECT_EQ(content->currentWidget(), grid());
    // Both views show the same two rows, and switching sends no second listing request.
    EXPECT_EQ(grid()->model()->rowCount(), 2);
    find<QAbstractButton>("filesViewList")->click();
    EXPECT_EQ(content->currentWidget(), list());
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(requests(), 1);
}

TEST_F(FilesPageTest, AFileRowInTheListDoesNothingAndOffersNoDownload) {
    open();
    clickRow(list(), 1);
    // The short wait gives the click time to send a request, if it were going to, before counting.
    QTest::qWait(50);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(FileService::shared().breadcrumbs().size(), 1);
    auto* rows = qobject_cast<RowActionDelegate*>(list()->itemDelegate());
    // In the list, a file row offers no download action; only the grid below offers one.
    EXPECT_TRUE(
        rows->actionCenter(list()->model()->index(1, 0), QStringLiteral("download")).isNull());
}

TEST_F(FilesPageTest, TheGridDownloadsFilesAndOpensFolders) {
    open();
    find<QAbstractButton>("filesViewThumbnails")->click();
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    // The fake answers the save dialog with this location, so the download is written there.
    dialogs->saveLocation = dir.filePath(QStringLiteral("f.txt"));
    clickAction(grid(), 1, QStringLiteral("download"));
    ASSERT_TRUE(waitUntil([this] { return requests() == 2; }));
    EXPECT_EQ(backend.targets()[1], "GET /files/f/download");
    // The suggested name is the file's filename, "f" plus ".txt".
    EXPECT_EQ(dialogs->suggestedNames, QStringList{QStringLiteral("f.txt")});

    auto* tiles = qobject_cast<RowActionDelegate*>(grid()->itemDelegate());
    // A folder tile has no download action; its "open" action moves into the folder, adding a
    // crumb.
    EXPECT_TRUE(
        tiles->actionCenter(grid()->model()->index(0, 0), QStringLiteral("download")).isNull());
    clickAction(grid(), 0, QStringLiteral("open"));
    ASSERT_TRUE(waitUntil([] { return FileService::shared().breadcrumbs().size() == 2; }));
}

TEST_F(FilesPageTest, DeletingUsesTheEndpointOfTheKind) {
    open();
    // Row 0 is folder "sub", so its delete uses the folder endpoint; row 1 is file "f", which uses
    // the file endpoint.
    clickAction(list(), 0, QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([this] { return requests() >= 2; }));
    EXPECT_EQ(backend.targets()[1], "DELETE /files/folder/sub");
    clickAction(list(), 1, QStringLiteral("delete"));
    // Searched among all targets rather than at a fixed index.
    ASSERT_TRUE(waitUntil(
        [this] { return backend.targets().contains(QByteArrayLiteral("DELETE /files/f")); }));
}

TEST_F(FilesPageTest, NewFolderRowSendsTheTrimmedNameAndStaysOpenOnFailure) {
    open();
    auto* row = find<QWidget>("filesNewFolderRow");
    auto* name = find<QLineEdit>("filesFolderNameField");
    auto* create = find<QPushButton>("filesCreateFolderButton");
    EXPECT_FALSE(row->isVisibleTo(page.get()));
    find<QPushButton>("filesFolderButton")->click();
    ASSERT_TRUE(row->isVisibleTo(page.get()));
    name->setText(QStringLiteral("   "));
    // A name that is only whitespace keeps Create disabled.
    EXPECT_FALSE(create->isEnabled());

    // Every request now fails with 500, so this creation attempt fails.
    backend.server.setHandler(
        [](const testing_support::RecordedRequest&) { return FakeServiceBackend::failure(500); });
    name->setText(QStringLiteral("  Reports "));
    ASSERT_TRUE(create->isEnabled());
    create->click();
    ASSERT_TRUE(waitUntil([this] { return requests() == 2; }));
    EXPECT_EQ(backend.targets()[1], "POST /files/folder");
    // The name is sent trimmed of the spaces around it.
    EXPECT_EQ(backend.jsonBody(1).value(QStringLiteral("name")), QStringLiteral("Reports"));
    QTest::qWait(50);
    // On failure the row stays open and keeps the untrimmed text as typed.
    EXPECT_TRUE(row->isVisibleTo(page.get()));
    EXPECT_EQ(name->text(), QStringLiteral("  Reports "));

    // The POST now succeeds with the created folder, and any other request gets an empty listing.
    backend.server.setHandler([](const testing_support::RecordedRequest& request) {
        if (request.method == "POST") {
            return FakeServiceBackend::ok(
                QJsonObject{{QStringLiteral("id"), QStringLiteral("r")},
                            {QStringLiteral("name"), QStringLiteral("Reports")}},
                201);
        }
        return FakeServiceBackend::ok(QJsonArray{});
    });
    create->click();
    // On success the row hides and the name field is cleared.
    ASSERT_TRUE(waitUntil([&] { return !row->isVisibleTo(page.get()); }));
    EXPECT_TRUE(name->text().isEmpty());
}

TEST_F(FilesPageTest, UploadSendsTheChosenFile) {
    open();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    // The fake open dialog returns this file when the upload asks for one.
    dialogs->fileToOpen = path;
    find<QPushButton>("filesUploadButton")->click();
    ASSERT_TRUE(waitUntil([this] { return requests() >= 2; }));
    EXPECT_EQ(backend.targets()[1], "POST /files/upload");
    // Exactly one open dialog was requested for the upload.
    EXPECT_EQ(dialogs->openDialogs, 1);
}

}  // namespace
