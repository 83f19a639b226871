/*
 * Widget tests for CaptureTabView, driven with QTest clicks against FakeServiceBackend. SetUp
 * installs a handler that answers the capture list with whatever list() last stored and every
 * download with a small PNG; list() also puts the same captures into AppState, so the page has
 * them without waiting for a request. showPage builds and shows the page at a given width, and
 * shownContent reads which child of the captureContent stack is current: emptyState, captureGrid
 * or captureList. Tests find child widgets by object name and then check what the recorder,
 * pasteboard, desktop services and recorded requests saw.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QJsonArray>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QLabel>

#include "capture/CaptureActionButton.h"
#include "capture/CaptureCard.h"
#include "capture/CaptureFixture.h"
#include "capture/CaptureTabView.h"
#include "ui/ElidedLabel.h"

namespace {

using namespace capture_testing;
using testing_support::RecordedRequest;
using testing_support::waitUntil;

// The page over a service that lists `listed` and serves every capture as a small PNG.
class CapturePageTest : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        // Requests other than the list and downloads get the success reply ok() builds with no
        // arguments.
        backend.server.setHandler([this](const RecordedRequest& request) -> ScriptedResponse {
            if (request.method == "GET" && request.path() == QLatin1String("/captures")) {
                return FakeServiceBackend::ok(listed);
            }
            if (request.method == "GET" && request.path().endsWith(QLatin1String("/download"))) {
                // Downloads are answered with status 200 and PNG bytes.
                return {200, pngBytes(), "image/png"};
            }
            return FakeServiceBackend::ok();
        });
    }

    // Stores the JSON for the handler and converts each object into a CaptureItem, so AppState
    // holds the same captures the server would list.
    void list(const QJsonArray& captures) {
        listed = captures;
        QList<CaptureItem> items;
        for (const QJsonValue& capture : captures) {
            items.append(
                CaptureItem::fromJson(JsonFields(capture.toObject(), QStringLiteral("t"))));
        }
        AppState::shared().setRecentCaptures(items);
    }

    std::unique_ptr<CaptureTabView> showPage(int width) {
        auto page = std::make_unique<CaptureTabView>();
        page->resize(width, 700);
        page->show();
        // Layouts settle once the queued events have run.
        QTest::qWait(20);
        return page;
    }

    // Returns the object name of the stack's current page; assumes a child named captureContent
    // exists.
    static QString shownContent(CaptureTabView& page) {
        return page.findChild<QStackedWidget*>(QStringLiteral("captureContent"))
            ->currentWidget()
            ->objectName();
    }

    // Paths of download requests in arrival order, used to count thumbnail fetches.
    QStringList downloads() const {
        QStringList paths;
        for (const RecordedRequest& request : backend.server.requests()) {
            if (request.path().endsWith(QLatin1String("/download"))) {
                paths.append(request.path());
            }
        }
        return paths;
    }

    QJsonArray listed;
};

// Showing the page is enough to send a list request with limit 100.
TEST_F(CapturePageTest, ShowingThePageLoadsTheHundredMostRecent) {
    auto page = showPage(800);
    ASSERT_TRUE(waitUntil([&] { return !backend.server.requests().isEmpty(); }));
    EXPECT_EQ(backend.targets().first(), "GET /captures?limit=100");
}

TEST_F(CapturePageTest, EmptyListShowsTheEmptyStateWithoutDeleteAllAtAnyWidth) {
    // Widths on both sides of the 760 switch point; with no captures, width makes no difference.
    for (const int width : {400, 759, 760, 1400}) {
        auto page = showPage(width);
        EXPECT_EQ(shownContent(*page), QStringLiteral("emptyState")) << width;
        EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("deleteAllButton"))->isVisible())
            << width;
    }
}

// At 760 and wider the grid shows and at 759 the list, switching on each resize; emptying AppState
// then shows the empty state.
TEST_F(CapturePageTest, GridFromExactly760WideAndListBelowSwitchingWhileResizing) {
    list({captureJson(QStringLiteral("c1")), captureJson(QStringLiteral("c2"))});
    auto page = showPage(760);
    EXPECT_EQ(shownContent(*page), QStringLiteral("captureGrid"));
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("deleteAllButton"))->isVisible());
    page->resize(759, 700);
    EXPECT_EQ(shownContent(*page), QStringLiteral("captureList"));
    page->resize(760, 700);
    EXPECT_EQ(shownContent(*page), QStringLiteral("captureGrid"));

    // Emptied by another part of the program: the empty state, and "Delete All" goes.
    AppState::shared().setRecentCaptures({});
    EXPECT_EQ(shownContent(*page), QStringLiteral("emptyState"));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("deleteAllButton"))->isVisible());
}

// The record button's text, symbol and destructive look follow isRecording; a click while idle
// starts the recorder, and a click while recording stops it.
TEST_F(CapturePageTest, RecordButtonFollowsTheRecordingStateAndStartsOrStops) {
    auto page = showPage(900);
    auto* record = page->findChild<CaptureActionButton*>(QStringLiteral("recordButton"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text(), QStringLiteral("Record"));
    EXPECT_EQ(record->symbol(), QStringLiteral("record.circle"));
    EXPECT_EQ(record->shortcutText(), QStringLiteral("Super+Shift+R"));
    EXPECT_FALSE(record->isDestructive());

    // The click starts at once: the recorder has its start before any waiting.
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_EQ(recorder->starts.size(), 1);
    recorder->reportStarted();
    ASSERT_TRUE(waitUntil([&] { return service.isRecording(); }));
    EXPECT_EQ(record->text(), QStringLiteral("Stop"));
    EXPECT_EQ(record->symbol(), QStringLiteral("stop.circle.fill"));
    EXPECT_TRUE(record->isDestructive());

    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(recorder->stops, 1);
    EXPECT_EQ(page->findChild<CaptureActionButton*>(QStringLiteral("areaButton"))->shortcutText(),
              QStringLiteral("Super+Shift+S"));
}

// The movie card never downloads; the image card downloads once, and repaints or a reset with the
// same list reuse that thumbnail.
TEST_F(CapturePageTest, OnlyImageCardsDownloadForAThumbnailAndOnlyOnce) {
    list({captureJson(QStringLiteral("movie"), QStringLiteral("m.mp4"), QStringLiteral("video/mp4"),
                      QStringLiteral("recording")),
          captureJson(QStringLiteral("shot"))});
    auto page = showPage(1000);
    ASSERT_EQ(shownContent(*page), QStringLiteral("captureGrid"));
    ASSERT_TRUE(waitUntil([&] { return !downloads().isEmpty(); }));
    auto* grid = page->findChild<QListView*>(QStringLiteral("captureGrid"));
    // Repaints (a theme change, a reload with the same captures) reuse the loaded thumbnail.
    grid->viewport()->repaint();
    AppState::shared().setRecentCaptures(AppState::shared().recentCaptures());
    grid->viewport()->repaint();
    // Waits 200 ms so any late download is recorded before the check.
    QTest::qWait(200);
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("/captures/shot/download")});
}

TEST_F(CapturePageTest, CardButtonsAndClicksActOnTheirCapture) {
    list({captureJson(QStringLiteral("c1")), captureJson(QStringLiteral("c2"))});
    auto page = showPage(1000);
    auto* grid = page->findChild<QListView*>(QStringLiteral("captureGrid"));
    // The grid's delegate is the CaptureCard, which gives the position of each drawn action.
    auto* card = qobject_cast<CaptureCard*>(grid->itemDelegate());
    ASSERT_NE(card, nullptr);
    const QModelIndex second = grid->model()->index(1, 0);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      card->actionCenter(second, QStringLiteral("delete")));
    ASSERT_TRUE(waitUntil([&] { return backend.targets().contains("DELETE /captures/c2"); }));

    // Anywhere else on the card: the preview, opened from the local copy.
    const QRect rect = grid->visualRect(grid->model()->index(0, 0));
    // A point 40 pixels inside the first card's corner counts as a click on the card itself, which
    // opens the preview.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(waitUntil([&] { return !desktop->opened.isEmpty(); }));
    EXPECT_TRUE(desktop->opened.first().toLocalFile().endsWith(QLatin1String("c1_a.png")));
}

TEST_F(CapturePageTest, ContextMenuOffersTheFourActionsInOrder) {
    list({captureJson(QStringLiteral("c1"))});
    auto page = showPage(1000);
    // Separators are written as -- so the order, divider included, is compared.
    const std::unique_ptr<QMenu> menu =
        page->createContextMenu(AppState::shared().recentCaptures().first());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Open Preview"),
                                  QStringLiteral("Copy to Clipboard"), QStringLiteral("Save As..."),
                                  QStringLiteral("--"), QStringLiteral("Delete")}));
    // Index 1 is Copy to Clipboard; index 4 is Delete, after the separator at 3.
    menu->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return pasteboard->writes == 1; }));
    EXPECT_FALSE(pasteboard->content.image.isNull());
    menu->actions().at(4)->trigger();
    ASSERT_TRUE(waitUntil([&] { return backend.targets().contains("DELETE /captures/c1"); }));
}

// One click on Delete All sends DELETE for every listed capture with no confirm step, and the list
// empties.
TEST_F(CapturePageTest, DeleteAllDeletesEveryCaptureWithoutAsking) {
    list({captureJson(QStringLiteral("c1")), captureJson(QStringLiteral("c2"))});
    auto page = showPage(800);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("deleteAllButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return AppState::shared().recentCaptures().isEmpty(); }));
    EXPECT_TRUE(backend.targets().contains("DELETE /captures/c1"));
    EXPECT_TRUE(backend.targets().contains("DELETE /captures/c2"));
}

// recording and gif have their own symbols; screenshot falls back to photo.
TEST(CaptureTypeSymbol, RecordingsGifsAndEverythingElse) {
    EXPECT_EQ(CaptureKinds::typeSymbol(QStringLiteral("recording")), QStringLiteral("video.fill"));
    EXPECT_EQ(CaptureKinds::typeSymbol(QStringLiteral("gif")), QStringLiteral("photo.stack"));
    EXPECT_EQ(CaptureKinds::typeSymbol(QStringLiteral("screenshot")), QStringLiteral("photo"));
}

// Captures the service refused with 400 are kept and shown as waiting cards in their own strip;
// each card can save a copy, delete after a confirm, or retry.
TEST_F(CapturePageTest, CapturesWaitingToUploadComeFirstAndCanBeSentSavedOrDeleted) {
    // Two captures kept while the service refused them.
    backend.server.setHandler(
        [](const RecordedRequest&) { return FakeServiceBackend::failure(400); });
    QTemporaryDir taken;
    // Widths 5 and 6 give two distinct 4-pixel-high PNGs, so the saved copy's size tells which
    // capture it came from.
    for (const int width : {5, 6}) {
        const QString path = taken.filePath(QStringLiteral("%1.png").arg(width));
        writeFile(path, pngBytes(width, 4));
        await(service.uploadFile(path, CaptureKinds::kScreenshot));
    }
    auto page = showPage(900);
    auto* strip = page->findChild<QWidget*>(QStringLiteral("waitingCaptures"));
    ASSERT_TRUE(strip->isVisible());
    // Cards follow the order taken: cards[0] is the 5-wide image, as the saved size below
    // confirms.
    QList<QFrame*> cards = strip->findChildren<QFrame*>(QStringLiteral("waitingCard"));
    ASSERT_EQ(cards.size(), 2);
    // Whole cards, not clipped by the row they sit in.
    EXPECT_GE(page->findChild<QWidget*>(QStringLiteral("waitingCapturesScroll"))->height(),
              cards[0]->sizeHint().height());
    const auto stage = [](QFrame* card) {
        return card->findChild<ElidedLabel*>(QStringLiteral("waitingStage"))->fullText();
    };
    EXPECT_EQ(stage(cards[0]),
              QStringLiteral("Upload failed: Quillnest refused the capture (HTTP 400)"));
    // The capture's own picture replaces the type's symbol once decoded.
    auto* picture = cards[0]->findChild<QLabel*>(QStringLiteral("waitingThumbnail"));
    // Polled until the center pixel is dark cyan, which happens once the capture's own image has
    // replaced the symbol.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = picture->pixmap().toImage();
        return shown.pixelColor(shown.rect().center()) == QColor(Qt::darkCyan);
    }));

    // Save As… copies the file where the user chooses.
    const QString saved = dialogs->folder.filePath(QStringLiteral("kept.png"));
    dialogs->saveLocation = saved;
    QTest::mouseClick(cards[0]->findChild<QPushButton*>(QStringLiteral("saveButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }));
    EXPECT_EQ(QImage(saved).size(), QSize(5, 4));

    // Delete asks first; keeping changes nothing.
    QTest::mouseClick(cards[1]->findChild<QPushButton*>(QStringLiteral("deleteButton")),
                      Qt::LeftButton);
    QTest::mouseClick(cards[1]->findChild<QPushButton*>(QStringLiteral("keepButton")),
                      Qt::LeftButton);
    // Keep dismisses the confirm, so both captures still wait.
    EXPECT_EQ(service.waitingCaptures().size(), 2);
    QTest::mouseClick(cards[1]->findChild<QPushButton*>(QStringLiteral("deleteButton")),
                      Qt::LeftButton);
    QTest::mouseClick(cards[1]->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return service.waitingCaptures().size() == 1; }));

    // Retry now, with the service taking it: the card goes, and so does the strip.
    list({});
    // The upload answers with c1 and 201; any other request gets a 201 object with an id and a
    // slug.
    backend.server.setHandler([](const RecordedRequest& request) {
        return request.path() == QLatin1String("/captures/upload")
                   ? FakeServiceBackend::ok(captureJson(QStringLiteral("c1")), 201)
                   : FakeServiceBackend::ok(
                         QJsonObject{{QStringLiteral("id"), QStringLiteral("s")},
                                     {QStringLiteral("slug"), QStringLiteral("x")}},
                         201);
    });
    // Looked up again after the delete: one card remains.
    cards = strip->findChildren<QFrame*>(QStringLiteral("waitingCard"));
    ASSERT_EQ(cards.size(), 1);
    QTest::mouseClick(cards[0]->findChild<QPushButton*>(QStringLiteral("retryButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return service.waitingCaptures().isEmpty(); }));
    // With nothing left waiting, the strip is hidden.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(AppState::shared().recentCaptures().value(0).id, QStringLiteral("c1"));
}

}  // namespace
