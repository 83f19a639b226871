/*
 * Tests DropTabView and its DropZone by sending synthetic drag, drop and mouse events to the zone
 * on a shown page, with fake dialogs and host info installed and FakeServiceBackend answering
 * uploads. Dropped and chosen files go through FileDropService::shared, so tests wait on the
 * server's request count or on an isUploading flag rather than on page internals. Files are
 * written into a QTemporaryDir owned by the fixture. Uploads can arrive in any order, so
 * uploadedNames reads the filename of each request's first form part and sorts the result.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppState.h"
#include "drop/DropTabView.h"
#include "drop/DropZone.h"
#include "drop/FileDropService.h"
#include "platform/FileDialogs.h"
#include "platform/HostInfo.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeHostInfo.h"
#include "support/FakeServiceBackend.h"

namespace {

using testing_support::FakeServiceBackend;
using testing_support::ScriptedResponse;
using testing_support::waitUntil;
using namespace std::chrono_literals;

class DropPageTest : public testing::Test {
protected:
    void SetUp() override {
        Platform::install<FileDialogs>(dialogs);
        Platform::install<HostInfo>(std::make_shared<FakeHostInfo>());
        // Only the body is taken from the helper, so the fixture keeps its own ScriptedResponse
        // that a test can change (for example its delay) and respond with again.
        answer.body =
            FakeServiceBackend::ok(QJsonObject{{QStringLiteral("id"), QStringLiteral("d")}}, 201)
                .body;
        answer.status = 201;
        backend.server.respond(answer);
        // The page is sized and shown so the zone has a real rect for drop positions and mouse
        // clicks, and so isVisible checks mean something.
        page.resize(600, 400);
        page.show();
    }

    // Writes the file's own name as its content. EXPECT_TRUE is used because gtest's ASSERT macros
    // only work in functions returning void.
    QUrl file(const QString& name) {
        const QString path = scratch.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(name.toUtf8());
        return QUrl::fromLocalFile(path);
    }

    // Sends a drag-enter before the drop, as a real drag does, since the zone decides acceptance
    // and its drag-over state on enter. Both events go to the centre of the zone.
    void drop(const QList<QUrl>& urls) {
        // The events hold only a pointer to this data, which outlives them because sendEvent
        // delivers synchronously.
        QMimeData data;
        data.setUrls(urls);
        DropZone* zone = page.dropZone();
        const QPointF at = QRectF(zone->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
    }

    QStringList uploadedNames() const {
        QStringList names;
        for (qsizetype at = 0; at < backend.server.requests().size(); ++at) {
            // value(0) yields an empty default part when a request has no parts, instead of
            // indexing out of range.
            names.append(backend.formParts(at).value(0).filename);
        }
        names.sort();
        return names;
    }

    FakeServiceBackend backend;
    ScriptedResponse answer;
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    QTemporaryDir scratch;
    DropTabView page;
};

TEST_F(DropPageTest, EachDroppedFileUploadsOnItsOwnAndOtherLinksAreIgnored) {
    // The https link is skipped, while a file without an extension ("c") is still uploaded.
    drop({file(QStringLiteral("a.txt")), QUrl(QStringLiteral("https://example.com/x")),
          file(QStringLiteral("b.png")), file(QStringLiteral("c"))});
    ASSERT_TRUE(waitUntil([&] { return backend.server.requests().size() == 3; }));
    EXPECT_EQ(backend.targets(), QList<QByteArray>(3, QByteArrayLiteral("POST /drops/upload")));
    EXPECT_EQ(uploadedNames(),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.png"), QStringLiteral("c")}));
    ASSERT_TRUE(waitUntil([] { return !FileDropService::shared().isUploading(); }));
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("File uploaded!"));
    // The drop clears the drag-over state that the enter set.
    EXPECT_FALSE(page.dropZone()->isDragOver());
}

TEST_F(DropPageTest, ADragWithoutFilesIsRefused) {
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.com/x"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.dropZone(), &enter);
    // A drag that carries only non-file URLs is not accepted on enter and never marks the zone.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(page.dropZone()->isDragOver());
}

TEST_F(DropPageTest, AClickOpensTheChooserAndUploadsTheChosenFile) {
    // fileToOpen is not yet set, so this first click is a cancelled choice; the short wait gives
    // any upload a chance to start before the check that none did.
    QTest::mouseClick(page.dropZone(), Qt::LeftButton);
    EXPECT_EQ(dialogs->openDialogs, 1);
    QTest::qWait(50);
    EXPECT_TRUE(backend.server.requests().isEmpty());  // cancelled: nothing sent

    dialogs->fileToOpen = file(QStringLiteral("chosen.pdf")).toLocalFile();
    QTest::mouseClick(page.dropZone(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return backend.server.requests().size() == 1; }));
    EXPECT_EQ(uploadedNames(), QStringList{QStringLiteral("chosen.pdf")});
}

TEST_F(DropPageTest, TheZoneShowsTheUploadWhileItRuns) {
    // The delayed answer replaces the one from SetUp, so the zone's uploading state can be seen
    // while the request runs.
    answer.delay = 400ms;
    backend.server.respond(answer);
    EXPECT_EQ(page.dropZone()->promptText(), QStringLiteral("Drop files here or click to browse"));
    drop({file(QStringLiteral("slow.txt"))});
    // Checked right after the drop without waiting, since the upload is already in flight.
    EXPECT_TRUE(page.dropZone()->isUploading());
    EXPECT_EQ(page.dropZone()->promptText(), QStringLiteral("Uploading..."));
    ASSERT_TRUE(waitUntil([&] { return !page.dropZone()->isUploading(); }));
    EXPECT_EQ(page.dropZone()->promptText(), QStringLiteral("Drop files here or click to browse"));
}

TEST_F(DropPageTest, ALongUploadShowsItsProgressAndCanBeCancelled) {
    // With the server's read limit set and a 32 MiB body, the upload runs long enough for the bar
    // to advance twice before the cancel.
    backend.server.setReadLimit(64 * 1024);
    const QString path = scratch.filePath(QStringLiteral("big.bin"));
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(32 * 1024 * 1024, 'b'));
    big.close();
    drop({QUrl::fromLocalFile(path)});

    // The row, bar and button are found by object name, so renaming any of them breaks this test.
    auto* row = page.findChild<QWidget*>(QStringLiteral("uploadProgressRow"));
    auto* bar = row->findChild<QProgressBar*>(QStringLiteral("uploadProgress"));
    ASSERT_TRUE(waitUntil([&] { return row->isVisible() && bar->value() > 0; }, 10s));
    const int first = bar->value();
    // A second, larger value shows that progress keeps moving and is not a single update.
    ASSERT_TRUE(waitUntil([&] { return bar->value() > first; }, 10s));
    QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("cancelUploadButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !row->isVisible(); }));
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("Upload cancelled"));
    // The cancelled upload never completes as a request, so the server records none.
    EXPECT_TRUE(backend.server.requests().isEmpty());
}

}  // namespace
