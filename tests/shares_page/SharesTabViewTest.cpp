/*
 * Tests SharesTabView's status rules and colours as pure functions, and the page widget driven
 * against a fake backend and a fake pasteboard. ShareStatusTest is a parameter table: each row
 * sets activity, expiry, download limit and count on a sample share, then checks status and
 * statusText at a fixed instant. SharesPageTest shows the real page and waits for the listing the
 * page requests when it appears. It then acts through the list's RowActionDelegate by clicking at
 * the centre of a named action and waits for the resulting requests and AppState changes.
 * Clipboard writes land in the FakePasteboard that the fixture installs as the platform
 * pasteboard.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

#include "account/AuthService.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "shares/SharesTabView.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/FakeServiceBackend.h"
#include "support/QtPrinters.h"
#include "support/SampleRecords.h"
#include "ui/PageKit.h"
#include "ui/RowActionDelegate.h"

namespace {

using testing_support::FakeServiceBackend;
using testing_support::sampleShare;
using testing_support::waitUntil;
using Status = SharesTabView::Status;

// Fixed reference instant, so expiry checks never depend on the real clock.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-06-01T12:00:00Z"), Qt::ISODate);

// Serialises a ShareItem the way the listing returns it. maxDownloads is included only when set,
// and hasPassword is always false.
QJsonObject shareJson(const ShareItem& item) {
    QJsonObject json{{QStringLiteral("id"), item.id},
                     {QStringLiteral("slug"), item.slug},
                     {QStringLiteral("hasPassword"), false},
                     {QStringLiteral("downloadCount"), item.downloadCount},
                     {QStringLiteral("isActive"), item.isActive},
                     {QStringLiteral("createdAt"), item.createdAt},
                     {QStringLiteral("updatedAt"), item.updatedAt}};
    if (item.maxDownloads) {
        json.insert(QStringLiteral("maxDownloads"), *item.maxDownloads);
    }
    return json;
}

// One row of the status table: the inputs applied to a sample share and the expected status and
// text. name also becomes the generated test's suffix.
struct StatusCase {
    const char* name;
    bool active;
    std::optional<QString> expiresAt;
    std::optional<qint64> maxDownloads;
    qint64 downloadCount;
    Status status;
    QString text;
};

// Makes gtest print only the row's name in failure output.
void PrintTo(const StatusCase& row, std::ostream* out) {
    *out << row.name;
}

class ShareStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ShareStatusTest, FirstMatchingRuleDecides) {
    const StatusCase& row = GetParam();
    // The second argument of sampleShare sets isActive. The other three fields are overwritten
    // from the row, so only the row's values vary.
    ShareItem item = sampleShare(QStringLiteral("1"), row.active);
    item.expiresAt = row.expiresAt;
    item.maxDownloads = row.maxDownloads;
    item.downloadCount = row.downloadCount;
    EXPECT_EQ(SharesTabView::status(item, kNow), row.status);
    EXPECT_EQ(SharesTabView::statusText(item, kNow), row.text);
}

// kPast lies before kNow and kFuture after it.
const QString kPast = QStringLiteral("2024-05-01T00:00:00Z");
const QString kFuture = QStringLiteral("2024-07-01T00:00:00Z");

// The rows pin the precedence: disabled beats expired, expired beats exhausted, and exhausted
// beats active. An expiry counts only when it parses as an ISO time with a zone and no fraction.
// The +02:00 case converts to half an hour before kNow, so it has expired. Without a zone, with
// milliseconds, or as free text, the share never expires. A share is exhausted once its count
// reaches or passes the limit. The active text appends the count, with the same wording for a
// count of one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ShareStatusTest,
    testing::Values(
        StatusCase{"disabled_beats_expired_and_exhausted", false, kPast, 1, 3, Status::disabled,
                   QStringLiteral("Disabled")},
        StatusCase{"expired", true, kPast, std::nullopt, 0, Status::expired,
                   QStringLiteral("Expired")},
        StatusCase{"expired_beats_exhausted", true, kPast, 5, 5, Status::expired,
                   QStringLiteral("Expired")},
        StatusCase{"expiry_with_offset", true, QStringLiteral("2024-06-01T13:30:00+02:00"),
                   std::nullopt, 0, Status::expired, QStringLiteral("Expired")},
        StatusCase{"future_expiry_is_active", true, kFuture, std::nullopt, 2, Status::active,
                   QStringLiteral("Active · 2 downloads")},
        StatusCase{"no_zone_never_expires", true, QStringLiteral("2024-05-01T00:00:00"),
                   std::nullopt, 0, Status::active, QStringLiteral("Active · 0 downloads")},
        StatusCase{"fraction_never_expires", true, QStringLiteral("2024-05-01T00:00:00.000Z"),
                   std::nullopt, 0, Status::active, QStringLiteral("Active · 0 downloads")},
        StatusCase{"garbage_never_expires", true, QStringLiteral("yesterday"), std::nullopt, 0,
                   Status::active, QStringLiteral("Active · 0 downloads")},
        StatusCase{"exhausted_at_the_limit", true, kFuture, 5, 5, Status::exhausted,
                   QStringLiteral("Exhausted")},
        StatusCase{"exhausted_over_the_limit", true, std::nullopt, 5, 7, Status::exhausted,
                   QStringLiteral("Exhausted")},
        StatusCase{"under_the_limit", true, std::nullopt, 5, 4, Status::active,
                   QStringLiteral("Active · 4 downloads")},
        StatusCase{"no_limit_any_count", true, std::nullopt, std::nullopt, 900, Status::active,
                   QStringLiteral("Active · 900 downloads")},
        StatusCase{"plural_for_one", true, std::nullopt, std::nullopt, 1, Status::active,
                   QStringLiteral("Active · 1 downloads")}),
    [](const testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.name); });

// Colour tracks the status: disabled is gray, expired orange, exhausted yellow and active green.
// Each step changes one field so that the rule that won before no longer applies.
TEST(ShareStatusColour, FollowsTheStatus) {
    using PageKit::SystemColor;
    ShareItem item = sampleShare(QStringLiteral("1"), false);
    item.expiresAt = kPast;
    EXPECT_EQ(SharesTabView::statusColor(item, kNow), PageKit::systemColor(SystemColor::gray));
    item.isActive = true;
    EXPECT_EQ(SharesTabView::statusColor(item, kNow), PageKit::systemColor(SystemColor::orange));
    item.expiresAt.reset();
    item.maxDownloads = 5;
    item.downloadCount = 5;
    EXPECT_EQ(SharesTabView::statusColor(item, kNow), PageKit::systemColor(SystemColor::yellow));
    item.maxDownloads.reset();
    EXPECT_EQ(SharesTabView::statusColor(item, kNow), PageKit::systemColor(SystemColor::green));
}

// Members are built in declaration order, so the backend and pasteboard exist before the page and
// outlive it. The pasteboard is installed in the constructor body, after the page has been built
// but before any test uses it.
class SharesPageTest : public testing::Test {
protected:
    SharesPageTest() { Platform::install<Pasteboard>(pasteboard); }

    // Makes the backend answer with a success whose data is the plain array. It has no pagination
    // block, so one listing request is expected.
    void serve(const QList<ShareItem>& items) {
        QJsonArray array;
        for (const ShareItem& item : items) {
            array.append(shareJson(item));
        }
        backend.server.respond(FakeServiceBackend::ok(array));
    }

    // Shows the page and waits for the listing it asks for on appearing.
    void open() {
        // A fixed size gives the rows and their action areas a layout before any click is
        // computed.
        page.resize(700, 500);
        page.show();
        // Showing the page starts the listing. These waits make sure exactly one request went out
        // and its result is in AppState. open() only suits non-empty listings, because the second
        // wait needs at least one share.
        ASSERT_TRUE(waitUntil([this] { return backend.server.requests().size() == 1; }));
        ASSERT_TRUE(waitUntil([] { return !AppState::shared().shares().isEmpty(); }));
    }

    QListView* list() { return page.findChild<QListView*>(QStringLiteral("sharesListView")); }
    RowActionDelegate* delegate() {
        return qobject_cast<RowActionDelegate*>(list()->itemDelegate());
    }
    // Asks the delegate where it places the named action in that row and clicks the viewport
    // there. A null point means the row has no such action, and the test stops before clicking.
    void clickAction(int row, const QString& action) {
        const QPoint at = delegate()->actionCenter(list()->model()->index(row, 0), action);
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    }

    FakeServiceBackend backend;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    SharesTabView page;
};

// Shows the page without open(), since an empty listing never fills AppState. The stacked content
// must then switch to the "No shares" label.
TEST_F(SharesPageTest, EmptyListShowsNoShares) {
    serve({});
    page.show();
    ASSERT_TRUE(waitUntil([this] { return backend.server.requests().size() == 1; }));
    EXPECT_EQ(backend.server.requests()[0].target, "/shares?page=1&pageSize=100");
    auto* content = page.findChild<QStackedWidget*>();
    auto* empty = page.findChild<QLabel*>(QStringLiteral("sharesEmptyLabel"));
    EXPECT_EQ(content->currentWidget(), empty);
    EXPECT_EQ(empty->text(), QStringLiteral("No shares"));
}

// Copying row 1 puts the app base URL plus "/s/" and the slug of "b" on the pasteboard, and sets
// the status message. The request count stays at the single listing.
TEST_F(SharesPageTest, CopyPutsTheFullLinkOnTheClipboard) {
    serve({sampleShare(QStringLiteral("a")), sampleShare(QStringLiteral("b"))});
    open();
    EXPECT_EQ(list()->model()->rowCount(), 2);
    clickAction(1, QStringLiteral("copy"));
    EXPECT_EQ(pasteboard->content.text, AuthService::appBaseURL() + QStringLiteral("/s/slug-b"));
    EXPECT_TRUE(AuthService::appBaseURL().startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("Share link copied"));
    EXPECT_EQ(backend.server.requests().size(), 1);  // copying asks nothing of the service
}

// Row 1 starts disabled, so its toggle sends isActive true. The wait on AppState confirms the list
// was patched once the response arrived. Deleting row 0 then sends a DELETE for "a", and the model
// drops to one row. Each response is set before its click, so the backend has it ready.
TEST_F(SharesPageTest, ToggleSendsTheOppositeStateAndDeleteRemovesTheRow) {
    serve({sampleShare(QStringLiteral("a")), sampleShare(QStringLiteral("b"), false)});
    open();
    backend.server.respond(FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}));
    clickAction(1, QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([this] { return backend.server.requests().size() == 2; }));
    EXPECT_EQ(backend.targets()[1], "PUT /shares/b");
    EXPECT_EQ(backend.jsonBody(1), (QJsonObject{{QStringLiteral("isActive"), true}}));
    ASSERT_TRUE(waitUntil([] { return AppState::shared().shares()[1].isActive; }));

    backend.server.respond(FakeServiceBackend::ok());
    clickAction(0, QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([] { return AppState::shared().shares().size() == 1; }));
    EXPECT_EQ(backend.targets()[2], "DELETE /shares/a");
    EXPECT_EQ(list()->model()->rowCount(), 1);
}

// Reads the tooltip of the toggle action that the delegate builds for a row's rect, or an empty
// string if there is none. An active share offers "Disable" and a disabled one "Enable".
TEST_F(SharesPageTest, ToggleIconAndHelpFollowTheLinkState) {
    serve({sampleShare(QStringLiteral("a")), sampleShare(QStringLiteral("b"), false)});
    open();
    const auto toggleOf = [this](int row) {
        const QModelIndex index = list()->model()->index(row, 0);
        for (const RowAction& action : delegate()->actions(list()->visualRect(index), index)) {
            if (action.id == QLatin1String("toggle")) {
                return action.toolTip;
            }
        }
        return QString();
    };
    EXPECT_EQ(toggleOf(0), QStringLiteral("Disable"));
    EXPECT_EQ(toggleOf(1), QStringLiteral("Enable"));
}

// 80 rows let the list scroll to 300. Dropping the first item makes the reloaded listing differ,
// so the rows are rebuilt and the page must restore the scroll value afterwards. A count of 79
// shows the reload has finished.
TEST_F(SharesPageTest, ReloadKeepsTheScrollPosition) {
    QList<ShareItem> many;
    for (int i = 0; i < 80; ++i) {
        many.append(sampleShare(QString::number(i)));
    }
    serve(many);
    open();
    list()->verticalScrollBar()->setValue(300);
    many.removeFirst();  // a different list, so the rows are rebuilt
    serve(many);
    page.findChild<QAbstractButton*>(QStringLiteral("sharesReloadButton"))->click();
    ASSERT_TRUE(waitUntil([] { return AppState::shared().shares().size() == 79; }));
    EXPECT_EQ(list()->verticalScrollBar()->value(), 300);
}

}  // namespace
