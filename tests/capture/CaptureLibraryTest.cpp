/*
 * Tests the library side of CaptureService: loading the recent list, deleting one or all captures,
 * naming cached copies, downloading, previewing, copying to the clipboard and saving. Each test
 * scripts the loopback backend and awaits a service coroutine. It then checks the requests the
 * backend received, AppState's recent captures and the status message. `respond` sets the default
 * answer, and `route` answers one method and path. One test drives a CaptureCache directly in a
 * temporary folder to check its size limit.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "CaptureFixture.h"
#include "capture/CaptureCache.h"

namespace capture_testing {
namespace {

// Keeps list order and duplicates, so comparisons check both.
QList<QString> ids(const QList<CaptureItem>& items) {
    QList<QString> all;
    for (const CaptureItem& item : items) {
        all.append(item.id);
    }
    return all;
}

class CaptureLibraryTest : public CaptureFixture {
protected:
    // The download of `id` answers with `bytes`.
    void serveDownload(const QString& id, const QByteArray& bytes, int status = 200) {
        // The status defaults to 200, and the body is sent as application/octet-stream.
        backend.server.route("GET", QStringLiteral("/captures/") + id + QStringLiteral("/download"),
                             ScriptedResponse{status, bytes, "application/octet-stream"});
    }
};

// A case name, the server's answer, the ids expected in the list after loading, and the expected
// status message, where empty means none.
struct LoadCase {
    const char* name;
    ScriptedResponse answer;
    QList<QString> listed;
    QString message;
};
// Lets gtest print a case by its name.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadCapturesTest : public CaptureLibraryTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCapturesTest, ReplacesTheListOrKeepsIt) {
    // Seeds the list with "old", so the failure cases can show that a failed load keeps the list.
    AppState::shared().setRecentCaptures({captureItem(QStringLiteral("old"))});
    AppState::shared().setStatusMessage(std::nullopt);
    backend.server.respond(GetParam().answer);
    await(service.loadRecentCaptures(100));
    // The limit argument is sent as the `limit` query parameter.
    EXPECT_EQ(backend.targets(), QList<QByteArray>{"GET /captures?limit=100"});
    EXPECT_EQ(ids(AppState::shared().recentCaptures()), GetParam().listed);
    EXPECT_EQ(AppState::shared().statusMessage().value_or(QString()), GetParam().message);
}

// "list" replaces the list in the server's order, b then a. "without_data" empties it with no
// message. "server_error" and "bad_record", whose id is a number, both keep "old" and set the
// failure message.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoadCapturesTest,
    testing::Values(LoadCase{"list",
                             FakeServiceBackend::ok(QJsonArray{captureJson(QStringLiteral("b")),
                                                               captureJson(QStringLiteral("a"))}),
                             {QStringLiteral("b"), QStringLiteral("a")},
                             QString()},
                    LoadCase{"without_data", FakeServiceBackend::ok(), {}, QString()},
                    LoadCase{"server_error",
                             FakeServiceBackend::failure(500),
                             {QStringLiteral("old")},
                             QStringLiteral("Failed to load captures")},
                    LoadCase{
                        "bad_record",
                        FakeServiceBackend::ok(QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}}),
                        {QStringLiteral("old")},
                        QStringLiteral("Failed to load captures")}),
    CaseName());

// Both items with id "x/y" go. The slash is escaped as %2F, so the id stays a single path segment.
TEST_F(CaptureLibraryTest, DeleteRemovesEveryItemWithTheIdAndAFailureKeepsThem) {
    AppState::shared().setRecentCaptures(
        {captureItem(QStringLiteral("a")), captureItem(QStringLiteral("x/y")),
         captureItem(QStringLiteral("b")), captureItem(QStringLiteral("x/y"))});
    backend.server.respond(FakeServiceBackend::ok());
    await(service.deleteCapture(QStringLiteral("x/y")));
    EXPECT_EQ(backend.targets(), QList<QByteArray>{"DELETE /captures/x%2Fy"});
    EXPECT_EQ(ids(AppState::shared().recentCaptures()),
              (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(status(), QStringLiteral("Capture deleted"));

    // A failed delete, here a 404, leaves the list as it was and reports a failure.
    backend.server.respond(FakeServiceBackend::failure(404));
    await(service.deleteCapture(QStringLiteral("a")));
    EXPECT_EQ(ids(AppState::shared().recentCaptures()),
              (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(status(), QStringLiteral("Failed to delete capture"));
}

TEST_F(CaptureLibraryTest, DeleteAllGoesOneByOneAndKeepsTheCapturesItCouldNotDelete) {
    // With no captures, no request is made and no status message is set, not even a cleared one.
    await(service.deleteAllCaptures());
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());

    AppState::shared().setRecentCaptures({captureItem(QStringLiteral("1")),
                                          captureItem(QStringLiteral("2")),
                                          captureItem(QStringLiteral("3"))});
    backend.server.respond(FakeServiceBackend::ok());
    // The route for capture 2 takes precedence over the default answer, so only that delete fails.
    backend.server.route("DELETE", QStringLiteral("/captures/2"), FakeServiceBackend::failure(500));
    await(service.deleteAllCaptures());
    // One request per capture, in list order, even after a failure.
    EXPECT_EQ(backend.targets(), (QList<QByteArray>{"DELETE /captures/1", "DELETE /captures/2",
                                                    "DELETE /captures/3"}));
    EXPECT_EQ(ids(AppState::shared().recentCaptures()), QList<QString>{QStringLiteral("2")});
    // The message counts the successful deletes out of all the captures tried.
    EXPECT_EQ(status(), QStringLiteral("Deleted 2 of 3 captures"));

    // With every delete succeeding, the list empties and the message changes to the all-deleted
    // form.
    backend.server.route("DELETE", QStringLiteral("/captures/2"), FakeServiceBackend::ok());
    await(service.deleteAllCaptures());
    EXPECT_TRUE(AppState::shared().recentCaptures().isEmpty());
    EXPECT_EQ(status(), QStringLiteral("All captures deleted"));
}

TEST_F(CaptureLibraryTest, DeleteAllWhereEveryDeleteFailsCountsZero) {
    AppState::shared().setRecentCaptures(
        {captureItem(QStringLiteral("1")), captureItem(QStringLiteral("2"))});
    backend.server.respond(FakeServiceBackend::failure(500));
    await(service.deleteAllCaptures());
    // Zero successes still use the counted form, not a separate message.
    EXPECT_EQ(status(), QStringLiteral("Deleted 0 of 2 captures"));
    EXPECT_EQ(AppState::shared().recentCaptures().size(), 2);
}

TEST_F(CaptureLibraryTest, CacheNamesStayInsideTheCacheFolder) {
    // Each case lists an id, a filename and the expected cache name. The name is the id, "_", then
    // the filename, with every separator and special character turned into "_". For example, "/"
    // and "\?%*|\"<>:" give 1 + 1 + 9 = 11 underscores. Dots are kept, but with no separator left
    // the name stays inside the folder.
    const std::tuple<QString, QString, QString> cases[] = {
        {QStringLiteral("a1"), QStringLiteral("x:y/z.png"), QStringLiteral("a1_x_y_z.png")},
        {QStringLiteral("7"), QStringLiteral("a/b:c"), QStringLiteral("7_a_b_c")},
        {QStringLiteral("../.."), QStringLiteral("../../etc/passwd"),
         QStringLiteral(".._.._.._.._etc_passwd")},
        {QStringLiteral("/"), QStringLiteral("\\?%*|\"<>:"), QStringLiteral("___________")},
        {QStringLiteral(".."), QStringLiteral(".."), QStringLiteral(".._..")},
    };
    const QString folder = service.captureCacheDirectory();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Quillnest/Captures")));
    // The cache folder lies under XDG_CACHE_HOME.
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    for (const auto& [id, filename, expected] : cases) {
        const CaptureItem item = captureItem(id, filename);
        EXPECT_EQ(CaptureCache::fileName(item), expected);
        // The local URL names a file directly in the cache folder, never in a subfolder or above
        // it.
        const QFileInfo local(service.localURL(item).toLocalFile());
        EXPECT_EQ(local.fileName(), expected);
        EXPECT_EQ(local.absolutePath(), folder);
    }
}

TEST_F(CaptureLibraryTest, DownloadHappensOnceWithTheTokenAndIsWrittenWhole) {
    const QByteArray bytes = pngBytes();
    serveDownload(QStringLiteral("d1"), bytes);
    const CaptureItem item = captureItem(QStringLiteral("d1"), QStringLiteral("s.png"));

    // The first call downloads the file and writes it in full at the local URL.
    const QUrl first = await(service.ensureLocalFile(item));
    EXPECT_EQ(first, service.localURL(item));
    EXPECT_EQ(readFile(first.toLocalFile()), bytes);
    ASSERT_EQ(backend.targets(), QList<QByteArray>{"GET /captures/d1/download"});
    const auto& request = backend.server.requests()[0];
    // The download carries the bearer token and, since it is a GET with no body, no Content-Type.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + FakeServiceBackend::token);
    EXPECT_FALSE(request.hasHeader("Content-Type"));

    // Both previews reuse the local copy: still one request, and the desktop opens the same file
    // twice.
    await(service.openPreview(item));
    await(service.openPreview(item));
    EXPECT_EQ(backend.server.requests().size(), 1);
    EXPECT_EQ(desktop->opened, (QList<QUrl>{first, first}));

    // Forgotten with the sign-out: the next use downloads it again.
    service.forgetLocalCopies();
    EXPECT_FALSE(QFileInfo::exists(first.toLocalFile()));
    await(service.openPreview(item));
    EXPECT_EQ(backend.server.requests().size(), 2);
}

TEST_F(CaptureLibraryTest, TheCacheKeepsWithinItsLimitOldestFirstAndDeletedCapturesLeaveIt) {
    QTemporaryDir folder;
    // A 10000-byte limit with 4000-byte files: two files fit (8000 bytes), and a third (12000
    // bytes) pushes out the oldest.
    CaptureCache cache(folder.path(), 10000);
    const auto fetch = [&](const QString& id) {
        serveDownload(id, QByteArray(4000, 'c'));
        await(cache.ensureLocalFile(captureItem(id, QStringLiteral("s.png"))));
        // Apart in time, so that "oldest" is well defined.
        QTest::qWait(20);
    };
    const auto cached = [&] {
        // Hidden files are listed too, so any leftover dot-file would show up in the comparison.
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    fetch(QStringLiteral("c1"));
    fetch(QStringLiteral("c2"));
    EXPECT_EQ(cached(), (QStringList{QStringLiteral("c1_s.png"), QStringLiteral("c2_s.png")}));
    fetch(QStringLiteral("c3"));
    // c1 was the oldest, so c3 pushed it out.
    EXPECT_EQ(cached(), (QStringList{QStringLiteral("c2_s.png"), QStringLiteral("c3_s.png")}));
    // Gone, it comes again when needed, and the next oldest makes room.
    fetch(QStringLiteral("c1"));
    // Fetched again, c1 is now the newest, so c2, the oldest left, makes room for it.
    EXPECT_EQ(cached(), (QStringList{QStringLiteral("c1_s.png"), QStringLiteral("c3_s.png")}));

    // The program's own cache: a deleted capture's copy goes with it, one by one or all.
    const QList<CaptureItem> items = {captureItem(QStringLiteral("d1"), QStringLiteral("a.png")),
                                      captureItem(QStringLiteral("d2"), QStringLiteral("b.png")),
                                      captureItem(QStringLiteral("d3"), QStringLiteral("c.png"))};
    // These go into the service's own cache folder, not the temporary CaptureCache above.
    for (const CaptureItem& item : items) {
        serveDownload(item.id, pngBytes());
        await(service.ensureLocalFile(item));
    }
    AppState::shared().setRecentCaptures(items);
    backend.server.respond(FakeServiceBackend::ok());
    await(service.deleteCapture(QStringLiteral("d1")));
    // Deleting d1 removes only its own copy. d2's copy stays until the delete-all below.
    EXPECT_FALSE(QFileInfo::exists(service.localURL(items[0]).toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(service.localURL(items[1]).toLocalFile()));
    await(service.deleteAllCaptures());
    EXPECT_TRUE(QDir(service.captureCacheDirectory()).entryList(QDir::Files).isEmpty());
}

class DownloadStatusTest : public CaptureLibraryTest, public testing::WithParamInterface<int> {};

// Statuses that are successes, such as 201 or 204, still count as errors: only 200 writes a file.
TEST_P(DownloadStatusTest, AnythingButExactly200IsAnErrorAndWritesNothing) {
    serveDownload(QStringLiteral("d2"), "payload", GetParam());
    const CaptureItem item = captureItem(QStringLiteral("d2"), QStringLiteral("s.png"));
    // ensureLocalFile throws, and await passes the exception on. No partial file is left behind.
    EXPECT_ANY_THROW(await(service.ensureLocalFile(item)));
    EXPECT_FALSE(QFileInfo::exists(service.localURL(item).toLocalFile()));

    // Each action handles the failure itself by setting its own status message. The clipboard is
    // never written, the save dialog is never offered, and nothing is opened.
    await(service.openPreview(item));
    EXPECT_EQ(status(), QStringLiteral("Failed to open preview"));
    await(service.copyCapture(item));
    EXPECT_EQ(status(), QStringLiteral("Failed to copy capture"));
    EXPECT_EQ(pasteboard->writes, 0);
    await(service.saveCaptureAs(item));
    EXPECT_EQ(status(), QStringLiteral("Failed to save capture"));
    EXPECT_TRUE(dialogs->suggestedNames.isEmpty());
    EXPECT_TRUE(desktop->opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, DownloadStatusTest,
                         testing::Values(201, 204, 304, 401, 404, 500));

TEST_F(CaptureLibraryTest, PreviewOpensOnlyPicturesAndMovies) {
    // Each case lists a filename, the served bytes and whether the preview opens. Both the
    // extension and the content count: script bytes named .png are refused, and so are PNG bytes
    // with no extension.
    const std::tuple<QString, QByteArray, bool> cases[] = {
        {QStringLiteral("shot.png"), pngBytes(), true},
        {QStringLiteral("page.html"), "<html><script>alert(1)</script></html>", false},
        {QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n", false},
        {QStringLiteral("disguised.png"), "#!/bin/sh\necho hi\n", false},
        {QStringLiteral("shot"), pngBytes(), false},
        {QStringLiteral("movie.mp4"),
         QByteArray("\0\0\0\x1c"
                    "ftypiso5\0\0\2\0",
                    16),
         true},
    };
    int index = 0;
    for (const auto& [filename, bytes, opens] : cases) {
        // A different id per case, so every case downloads its own bytes instead of reusing an
        // earlier copy.
        const QString id = QStringLiteral("p%1").arg(index++);
        serveDownload(id, bytes);
        desktop->opened.clear();
        AppState::shared().setStatusMessage(std::nullopt);
        await(service.openPreview(captureItem(id, filename)));
        EXPECT_EQ(desktop->opened.size(), opens ? 1 : 0) << filename.toStdString();
        // A refused preview sets a status message, and an opened one sets none.
        EXPECT_EQ(AppState::shared().statusMessage().has_value(), !opens) << filename.toStdString();
    }
}

TEST_F(CaptureLibraryTest, CopyPutsAReadableImageOrElseTheFile) {
    // Each case lists a mime type, a filename, the bytes and whether an image is copied. A PNG
    // that decodes goes in as an image. Bytes that do not decode fall back to the file. A video
    // mime type goes in as the file even with PNG bytes, so the mime type decides first.
    const std::tuple<QString, QString, QByteArray, bool> cases[] = {
        {QStringLiteral("image/png"), QStringLiteral("a.png"), pngBytes(6, 6), true},
        {QStringLiteral("image/png"), QStringLiteral("b.png"), "not an image", false},
        {QStringLiteral("video/mp4"), QStringLiteral("c.mp4"), pngBytes(), false},
    };
    int index = 0;
    for (const auto& [mimeType, filename, bytes, asImage] : cases) {
        const QString id = QStringLiteral("c%1").arg(index++);
        serveDownload(id, bytes);
        const CaptureItem item = captureItem(id, filename, mimeType);
        await(service.copyCapture(item));
        // The message is the same whether an image or a file was copied.
        EXPECT_EQ(status(), QStringLiteral("Copied to clipboard"));
        if (asImage) {
            EXPECT_EQ(pasteboard->content.image.size(), QSize(6, 6));
        } else {
            EXPECT_EQ(pasteboard->content.fileUrlPath, service.localURL(item).toLocalFile())
                << filename.toStdString();
        }
    }
    // One clipboard write per copy.
    EXPECT_EQ(pasteboard->writes, 3);
}

TEST_F(CaptureLibraryTest, SaveCopiesTheCachedFileOverAnExistingOneOrDoesNothingWhenCancelled) {
    QTemporaryDir target;
    const QString destination = target.filePath(QStringLiteral("chosen.png"));
    // An existing file at the destination, so the test can show it is overwritten.
    writeFile(destination, "older content that is replaced");
    serveDownload(QStringLiteral("s1"), "capture bytes");
    const CaptureItem item = captureItem(QStringLiteral("s1"), QStringLiteral("../x:y.png"));

    // nullopt stands for a cancelled dialog: no status is set and the destination is left
    // untouched.
    dialogs->saveLocation = std::nullopt;
    await(service.saveCaptureAs(item));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(readFile(destination), "older content that is replaced");

    dialogs->saveLocation = destination;
    await(service.saveCaptureAs(item));
    EXPECT_EQ(status(), QStringLiteral("Saved capture"));
    EXPECT_EQ(readFile(destination), "capture bytes");
    // The service's name is offered without its folder parts.
    EXPECT_EQ(dialogs->suggestedNames,
              (QStringList{QStringLiteral(".._x_y.png"), QStringLiteral(".._x_y.png")}));
    // Only one download across both calls, so the second call used the local copy.
    EXPECT_EQ(backend.server.requests().size(), 1);

    // The parent folder does not exist, so the copy fails.
    dialogs->saveLocation = target.filePath(QStringLiteral("missing-folder/chosen.png"));
    await(service.saveCaptureAs(item));
    EXPECT_EQ(status(), QStringLiteral("Failed to save capture"));

    // A copy that breaks off leaves the file the user chose to replace as it was: here the local
    // copy is unreadable (a folder stands in its place).
    const CaptureItem unreadable = captureItem(QStringLiteral("s2"), QStringLiteral("b.png"));
    // A folder at the local copy's path makes the copy fail partway.
    ASSERT_TRUE(QDir().mkpath(service.localURL(unreadable).toLocalFile()));
    dialogs->saveLocation = destination;
    await(service.saveCaptureAs(unreadable));
    EXPECT_EQ(status(), QStringLiteral("Failed to save capture"));
    // The destination still holds the earlier save's content.
    EXPECT_EQ(readFile(destination), "capture bytes");
}

TEST_F(CaptureLibraryTest, DeleteAllKeepsACaptureUploadedWhileItRuns) {
    AppState::shared().setRecentCaptures(
        {captureItem(QStringLiteral("1")), captureItem(QStringLiteral("2"))});
    ScriptedResponse slow = FakeServiceBackend::ok();
    // The 50 ms delay keeps the deletes in flight while the list is edited below.
    slow.delay = std::chrono::milliseconds(50);
    backend.server.respond(slow);
    // Started but not awaited, so the edit below happens during the run.
    QCoro::Task<void> deleting = service.deleteAllCaptures();
    AppState::shared().editRecentCaptures(
        [](QList<CaptureItem>& list) { list.prepend(captureItem(QStringLiteral("new"))); });
    await(std::move(deleting));
    // Only the captures present when the run started are removed, so "new" survives. Both deletes
    // succeeded, so the all-deleted message is used.
    EXPECT_EQ(ids(AppState::shared().recentCaptures()), QList<QString>{QStringLiteral("new")});
    EXPECT_EQ(status(), QStringLiteral("All captures deleted"));
}

}  // namespace
}  // namespace capture_testing
