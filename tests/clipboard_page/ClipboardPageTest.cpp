/*
 * Drives the clipboard tab page with Qt's test helpers against the ClipboardTest fixture's server,
 * and checks the requests each user action sends and what the page shows. Each fixture test builds
 * the page with showPage, which waits for the page's own first listing; most tests then clear the
 * recorded requests so that listings() and sentRequests() only see what the action caused. The
 * fixture's listed, failing, state and pasteboard set up the answers and observe the results. The
 * plain ClipboardRow tests at the end call the row's static text helpers directly, with a fixed
 * "now" for relative dates.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include "clipboard/ClipboardFixture.h"
#include "clipboard/ClipboardRow.h"
#include "clipboard/ClipboardTabView.h"
#include "support/Await.h"
#include "ui/ToggleSwitch.h"

namespace {

using namespace clipboard_testing;
using testing_support::waitUntil;
using namespace std::chrono_literals;

class ClipboardPageTest : public ClipboardTest {
protected:
    // Uses a fixed 700x600 size so row geometry and scrolling are the same in every run. The wait
    // uses EXPECT rather than ASSERT, so a missing first load is reported but the page is still
    // returned.
    std::unique_ptr<ClipboardTabView> showPage() {
        auto page = std::make_unique<ClipboardTabView>();
        page->resize(700, 600);
        page->show();
        // The page's own first load.
        EXPECT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
        return page;
    }

    // Keeps only GET requests and strips their four-character "GET " prefix, so "GET
    // /clipboard?pageSize=50" becomes "/clipboard?pageSize=50". DELETE and PUT requests are left
    // out.
    QStringList listings() const {
        QStringList targets;
        for (const QString& request : sentRequests()) {
            if (request.startsWith(QLatin1String("GET "))) {
                targets.append(request.mid(4));
            }
        }
        return targets;
    }

    // Looks a widget up by its objectName. On a miss, the failure message names the object that
    // was not found.
    template <typename T>
    static T* child(QWidget& page, const char* name) {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

// The keys "a" and "b" go in 20 ms apart, then "c". The first request may only come at least 340
// ms after that last key, and it must carry the whole text.
TEST_F(ClipboardPageTest, TypingReloadsOnceAfterTheLastKeystroke) {
    auto page = showPage();
    server.clearRequests();
    auto* search = child<QLineEdit>(*page, "searchField");
    QTest::keyClicks(search, QStringLiteral("ab"), Qt::NoModifier, 20);
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    QTest::keyClick(search, Qt::Key_C);
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_GE(sinceLastKey.elapsed(), 340);
    // The extra half second would let a second, late reload show up. The listing must still hold
    // exactly one target.
    QTest::qWait(500);
    EXPECT_EQ(listings(), QStringList{QStringLiteral("/clipboard?pageSize=50&search=abc")});
}

// A search of only blanks lists like an empty search, with no search parameter. Any other text
// keeps its blanks, percent-encoded as %20.
TEST_F(ClipboardPageTest, BlanksAloneAreNoSearchAndOtherwiseBlanksAreKept) {
    auto page = showPage();
    auto* search = child<QLineEdit>(*page, "searchField");
    search->setText(QStringLiteral("   "));
    // Two listings means the first load plus the reload caused by the new text.
    ASSERT_TRUE(waitUntil([&] { return listings().size() == 2; }));
    search->setText(QStringLiteral(" abc "));
    ASSERT_TRUE(waitUntil([&] { return listings().size() == 3; }));
    // mid(1) skips the page's first load.
    EXPECT_EQ(listings().mid(1),
              (QStringList{QStringLiteral("/clipboard?pageSize=50"),
                           QStringLiteral("/clipboard?pageSize=50&search=%20abc%20")}));
}

// Each click must send exactly one listing with that filter's parameter and leave its button
// checked. The fifth case clicks filterAll while it is already selected and still expects a
// reload.
TEST_F(ClipboardPageTest, FiltersSendTheirTypeOrPinnedAndKeepTheSearch) {
    auto page = showPage();
    const std::pair<const char*, const char*> cases[] = {
        {"filterText", "/clipboard?pageSize=50&entryType=text"},
        {"filterLinks", "/clipboard?pageSize=50&entryType=link"},
        {"filterPinned", "/clipboard?pageSize=50&pinned=true"},
        {"filterAll", "/clipboard?pageSize=50"},
        {"filterAll", "/clipboard?pageSize=50"},  // the selected one reloads as well
    };
    for (const auto& [button, target] : cases) {
        server.clearRequests();
        QTest::mouseClick(child<QPushButton>(*page, button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); })) << button;
        EXPECT_EQ(listings(), QStringList{QLatin1String(target)}) << button;
        EXPECT_TRUE(child<QPushButton>(*page, button)->isChecked());
    }
}

TEST_F(ClipboardPageTest, SaveIsForTextTrimsItAndKeepsItWhenTheUploadFails) {
    auto page = showPage();
    auto* panel = child<QWidget>(*page, "manualAddPanel");
    auto* editor = child<QPlainTextEdit>(*page, "manualEditor");
    auto* save = child<QPushButton>(*page, "saveButton");
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseClick(child<QPushButton>(*page, "addButton"), Qt::LeftButton);
    ASSERT_TRUE(panel->isVisible());

    // Text made only of spaces, tabs and newlines leaves Save disabled.
    editor->setPlainText(QStringLiteral(" \n\t \n"));
    EXPECT_FALSE(save->isEnabled());
    editor->setPlainText(QStringLiteral("\n  note to self \n"));
    EXPECT_TRUE(save->isEnabled());

    // A failed upload: the panel stays open with everything that was typed.
    failing = true;
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return state.statusMessage() == QStringLiteral("Failed to add clipboard entry"); }));
    // The short wait gives the page time to react after the status message, so the checks below
    // see its settled state.
    QTest::qWait(50);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\n  note to self \n"));
    EXPECT_TRUE(save->isEnabled());

    failing = false;
    server.clearRequests();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    // The body's content is the typed text with its leading and trailing whitespace removed, while
    // the editor itself kept it untrimmed.
    EXPECT_EQ(sentBody(0).value(QStringLiteral("content")).toString(),
              QStringLiteral("note to self"));
    EXPECT_TRUE(editor->toPlainText().isEmpty());
}

TEST_F(ClipboardPageTest, AddAndCancelCloseThePanelAndDropTheText) {
    auto page = showPage();
    auto* panel = child<QWidget>(*page, "manualAddPanel");
    auto* editor = child<QPlainTextEdit>(*page, "manualEditor");
    // addButton acts as a toggle, so pressing it again while the panel is open closes the panel
    // just like cancelButton. Either way, the draft is emptied.
    for (const char* closer : {"addButton", "cancelButton"}) {
        QTest::mouseClick(child<QPushButton>(*page, "addButton"), Qt::LeftButton);
        editor->setPlainText(QStringLiteral("draft"));
        QTest::mouseClick(child<QPushButton>(*page, closer), Qt::LeftButton);
        EXPECT_FALSE(panel->isVisible()) << closer;
        EXPECT_TRUE(editor->toPlainText().isEmpty()) << closer;
    }
}

TEST_F(ClipboardPageTest, RowsPasteBackPinAndDelete) {
    // The second entry passes true as its third argument; pressing its pin later sends pinned
    // false, while pressing the first entry's pin sends true.
    listed = QJsonArray{entryJson(QStringLiteral("e1"), QStringLiteral("first")),
                        entryJson(QStringLiteral("e2"), QStringLiteral("second"), true)};
    auto page = showPage();
    auto* list = child<QListView>(*page, "clipboardList");
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));
    // The list's item delegate is a ClipboardRow, and actionCenter gives the click point of a
    // named action inside a given row.
    auto* row = qobject_cast<ClipboardRow*>(list->itemDelegate());
    const QModelIndex first = list->model()->index(0, 0);
    const QModelIndex second = list->model()->index(1, 0);

    // A click on the row body, away from its actions, puts the entry's text on the fixture's
    // pasteboard.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    EXPECT_EQ(pasteboard->content.text, QStringLiteral("first"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      row->actionCenter(second, QStringLiteral("copy")));
    EXPECT_EQ(pasteboard->content.text, QStringLiteral("second"));

    server.clearRequests();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      row->actionCenter(first, QStringLiteral("pin")));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(sentRequests(), QStringList{QStringLiteral("PUT /clipboard/e1")});
    EXPECT_EQ(sentBody(0).value(QStringLiteral("pinned")), QJsonValue(true));

    server.clearRequests();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      row->actionCenter(second, QStringLiteral("pin")));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(sentBody(0).value(QStringLiteral("pinned")), QJsonValue(false));

    server.clearRequests();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      row->actionCenter(second, QStringLiteral("delete")));
    // The row leaves the model once the DELETE has gone out, with no new listing in between.
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 1; }));
    EXPECT_EQ(sentRequests(), QStringList{QStringLiteral("DELETE /clipboard/e2")});
}

TEST_F(ClipboardPageTest, AReloadKeepsTheScrollPosition) {
    QJsonArray many;
    // Forty rows make the list tall enough to scroll to 300.
    for (int at = 0; at < 40; ++at) {
        many.append(entryJson(QStringLiteral("e%1").arg(at), QStringLiteral("entry %1").arg(at)));
    }
    listed = many;
    auto page = showPage();
    auto* list = child<QListView>(*page, "clipboardList");
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 40; }));
    // The short wait lets the view lay out its rows, so the scroll range reaches 300; the ASSERT
    // below confirms it.
    QTest::qWait(20);
    list->verticalScrollBar()->setValue(300);
    ASSERT_EQ(list->verticalScrollBar()->value(), 300);

    // Another entry arrives at the top (a different list, so the rows are rebuilt).
    QList<ClipboardItem> entries = state.clipboardEntries();
    entries.prepend(entry(QStringLiteral("new"), QStringLiteral("new")));
    state.setClipboardEntries(entries);
    // The position is checked right after setClipboardEntries returns, with no event processing in
    // between.
    EXPECT_EQ(list->verticalScrollBar()->value(), 300);
}

TEST_F(ClipboardPageTest, ClearNonPinnedIsOffForAnEmptyListAndReloadsWithTheFilter) {
    listed = QJsonArray{};
    auto page = showPage();
    auto* clear = child<QPushButton>(*page, "clearNonPinnedButton");
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(child<QStackedWidget>(*page, "clipboardContent")->currentWidget()->objectName(),
              QStringLiteral("emptyState"));

    // listed is changed before the filter click, so the reload triggered by that click returns one
    // pinned entry. That enables the button.
    listed = QJsonArray{entryJson(QStringLiteral("e1"), QStringLiteral("one"), true)};
    QTest::mouseClick(child<QPushButton>(*page, "filterPinned"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clear->isEnabled(); }));
    server.clearRequests();
    QTest::mouseClick(clear, Qt::LeftButton);
    // Clearing sends a DELETE and then a listing that keeps the pinned filter, in that order.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(sentRequests(),
              (QStringList{QStringLiteral("DELETE /clipboard"),
                           QStringLiteral("GET /clipboard?pageSize=50&pinned=true")}));
}

TEST_F(ClipboardPageTest, AutoSyncSwitchesMonitoringButNotThePreference) {
    auto page = showPage();
    auto* autoSync = child<ToggleSwitch>(*page, "autoSyncSwitch");
    ClipboardMonitor& monitor = ClipboardMonitor::shared();
    ASSERT_FALSE(monitor.isMonitoring());
    QTest::mouseClick(autoSync, Qt::LeftButton);
    EXPECT_TRUE(monitor.isMonitoring());
    // Turning monitoring on from the switch writes no clipboardSync preference.
    EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("clipboardSync")));
    // Stopping the monitor from outside the page unchecks the switch, so the switch follows the
    // monitor's state.
    monitor.stopMonitoring();
    EXPECT_FALSE(autoSync->isChecked());
}

TEST(ClipboardRowText, AnEmptyPreviewIsShownAndAMissingOneShowsTheContent) {
    // An entry from the helper shows its content. Once preview is set, even to an empty QString,
    // the preview is shown as it is.
    ClipboardItem entry = clipboard_testing::entry(QStringLiteral("e"), QStringLiteral("content"));
    EXPECT_EQ(ClipboardRow::shownText(entry), QStringLiteral("content"));
    entry.preview = QString();
    EXPECT_EQ(ClipboardRow::shownText(entry), QString());
    entry.preview = QStringLiteral("short");
    EXPECT_EQ(ClipboardRow::shownText(entry), QStringLiteral("short"));
}

TEST(ClipboardRowText, LongTextsStopAfterTwoLines) {
    const QFont font;
    const QString longText = QStringLiteral("word ").repeated(200);
    // With the default font, 200 repetitions of "word " wrap well past two lines in 200 px. The
    // result is cut to two lines, and the last one ends in the ellipsis U+2026.
    const QStringList lines = ClipboardRow::previewLines(longText, font, 200);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    // Explicit newlines count as line breaks too: "a\nb\nc" keeps "a", and "b" gets the ellipsis
    // because more text follows.
    EXPECT_EQ(ClipboardRow::previewLines(QStringLiteral("a\nb\nc"), font, 200),
              (QStringList{QStringLiteral("a"), QStringLiteral("b\u2026")}));
    EXPECT_EQ(ClipboardRow::previewLines(QStringLiteral("one line"), font, 200),
              QStringList{QStringLiteral("one line")});
}

TEST(ClipboardRowRelativeDate, Table) {
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2024-05-10T12:00:00Z"), Qt::ISODate);
    // The cutoffs round down. 59 s before now is "Just now", 60 s is "1m", 3599 s is "59m", 3600 s
    // is "1h", 86399 s is "23h" and 86400 s is "1d". Days keep counting with no upper unit, and a
    // time in the future is "Just now". The +02:00 case is 11:55 UTC, five minutes before now.
    // Fractional seconds, a missing zone or unparsable text are returned exactly as given.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-10T12:00:30Z", "Just now"},  // in the future
        {"2024-05-10T11:59:01Z", "Just now"},
        {"2024-05-10T11:59:00Z", "1m ago"},
        {"2024-05-10T11:00:01Z", "59m ago"},
        {"2024-05-10T11:00:00Z", "1h ago"},
        {"2024-05-09T12:00:01Z", "23h ago"},
        {"2024-05-09T12:00:00Z", "1d ago"},
        {"2023-05-10T12:00:00Z", "366d ago"},
        {"2024-05-10T13:55:00+02:00", "5m ago"},
        {"2024-05-10T11:00:00.500Z", "2024-05-10T11:00:00.500Z"},  // fractions: verbatim
        {"2024-05-10T11:00:00", "2024-05-10T11:00:00"},            // no zone: verbatim
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto& [createdAt, shown] : cases) {
        EXPECT_EQ(ClipboardRow::relativeDate(QLatin1String(createdAt), now), QLatin1String(shown))
            << createdAt;
    }
}

}  // namespace
