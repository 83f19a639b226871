/*
 * Tests ShareService's loading, toggling and deleting of shares against a scripted fake backend,
 * checking both the requests sent and what ends up in AppState. The helpers build JSON share
 * objects and paged listing envelopes. servePages installs a handler that reads the page number
 * from each request's query and answers with the page built for that number. Each test runs a
 * service coroutine through await, then inspects the recorded request targets, the decoded JSON
 * bodies, AppState's share list and its status message. AppState and ShareService are shared
 * across tests, so each test sets the list it starts from itself.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QUrlQuery>

#include "core/AppState.h"
#include "shares/ShareService.h"
#include "support/Await.h"
#include "support/FakeServiceBackend.h"
#include "support/SampleRecords.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::RecordedRequest;
using testing_support::sampleShare;
using testing_support::ScriptedResponse;

// Minimal share object the listing accepts: the slug is "s" followed by the id, with fixed
// timestamps, no password, zero downloads and active.
QJsonObject shareJson(const QString& id) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("slug"), QStringLiteral("s") + id},
            {QStringLiteral("hasPassword"), false},
            {QStringLiteral("downloadCount"), 0},
            {QStringLiteral("isActive"), true},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
}

// One page of a paged listing: `count` shares named "p<page>-<i>".
ScriptedResponse page(int number, int count, std::optional<int> totalPages) {
    // Ids encode page and position, e.g. page 2 item 0 is "p2-0", so the tests can check the order
    // of items across pages.
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(shareJson(QStringLiteral("p%1-%2").arg(number).arg(i)));
    }
    QJsonObject envelope{{QStringLiteral("success"), true}, {QStringLiteral("data"), items}};
    // Without totalPages the envelope has no pagination block at all. With it, total is totalPages
    // times the fixed page size of 100, e.g. 3 pages give a total of 300.
    if (totalPages) {
        envelope.insert(QStringLiteral("pagination"),
                        QJsonObject{{QStringLiteral("page"), number},
                                    {QStringLiteral("pageSize"), 100},
                                    {QStringLiteral("total"), *totalPages * 100},
                                    {QStringLiteral("totalPages"), *totalPages}});
    }
    return {200, QJsonDocument(envelope).toJson(QJsonDocument::Compact)};
}

// Parses the query after the first '?' of the recorded target and returns its page value. Without
// a '?', indexOf gives -1 and the whole target is parsed as the query; a missing page value
// converts to 0.
int requestedPage(const RecordedRequest& request) {
    const QString target = QString::fromUtf8(request.target);
    return QUrlQuery(target.mid(target.indexOf(QLatin1Char('?')) + 1))
        .queryItemValue(QStringLiteral("page"))
        .toInt();
}

// Fixture with a fresh fake backend per test and a reference to the shared ShareService.
class ShareServiceTest : public testing::Test {
protected:
    // An absent status message reads as an empty string, so the result compares directly with
    // expected text.
    QString statusMessage() const { return AppState::shared().statusMessage().value_or(QString()); }

    // Serves each page through `answer(pageNumber)`.
    template <typename Answer>
    void servePages(Answer answer) {
        // The handler captures its own copy of answer, so a temporary lambda or a row's
        // std::function can be passed in.
        backend.server.setHandler(
            [answer](const RecordedRequest& request) { return answer(requestedPage(request)); });
    }

    FakeServiceBackend backend;
    ShareService& shares = ShareService::shared();
};

// Every page is full and announces three pages, so the service must ask for pages 1 to 3 with
// pageSize 100 in order and join them: index 100 is the first item of page 2, and the last item is
// p3-99.
TEST_F(ShareServiceTest, FollowsEveryAnnouncedPage) {
    servePages([](int number) { return page(number, 100, 3); });
    await(shares.loadShares());
    EXPECT_EQ(backend.targets(), (QList<QByteArray>{"GET /shares?page=1&pageSize=100",
                                                    "GET /shares?page=2&pageSize=100",
                                                    "GET /shares?page=3&pageSize=100"}));
    const QList<ShareItem>& loaded = AppState::shared().shares();
    ASSERT_EQ(loaded.size(), 300);
    EXPECT_EQ(loaded.first().id, QStringLiteral("p1-0"));
    EXPECT_EQ(loaded.at(100).id, QStringLiteral("p2-0"));
    EXPECT_EQ(loaded.last().id, QStringLiteral("p3-99"));
}

// Each row clears the recorded requests but keeps the same backend and AppState, so the share
// counts also show that a load replaces the list instead of appending to it. An empty second page
// ends the load after two requests even though nine pages are announced. A bare ok without data
// gives zero shares after one request.
TEST_F(ShareServiceTest, StopsWithoutPaginationOrAtAnEmptyPage) {
    struct Row {
        const char* what;
        std::function<ScriptedResponse(int)> answer;
        int requests;
        qsizetype shares;
    };
    const Row rows[] = {
        {"no pagination", [](int n) { return page(n, 5, std::nullopt); }, 1, 5},
        {"one page", [](int n) { return page(n, 5, 1); }, 1, 5},
        {"empty second page", [](int n) { return page(n, n == 1 ? 100 : 0, 9); }, 2, 100},
        {"no data", [](int) { return FakeServiceBackend::ok(); }, 1, 0},
    };
    for (const Row& row : rows) {
        backend.server.clearRequests();
        servePages(row.answer);
        await(shares.loadShares());
        EXPECT_EQ(backend.server.requests().size(), row.requests) << row.what;
        EXPECT_EQ(AppState::shared().shares().size(), row.shares) << row.what;
    }
}

// Page 2 answers 500, so the load stops after two requests and reports "Failed to load shares".
// The list set before the load stays as it was: page 1's items are not kept.
TEST_F(ShareServiceTest, AFailedPageKeepsTheListFromBeforeTheLoad) {
    const QList<ShareItem> before{sampleShare(QStringLiteral("old"))};
    AppState::shared().setShares(before);
    servePages([](int number) {
        return number == 2 ? FakeServiceBackend::failure(500) : page(number, 100, 3);
    });
    await(shares.loadShares());
    EXPECT_EQ(backend.server.requests().size(), 2);
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to load shares"));
    EXPECT_EQ(AppState::shared().shares(), before);
}

// Two entries share id "b". One PUT goes to /shares/b with only isActive in its body, and only the
// first "b" at index 1 changes. Its updatedAt must become a whole-second UTC timestamp ending in
// Z, lying between the start mark and now. Once those two fields are reset, the item must equal
// the original.
TEST_F(ShareServiceTest, ToggleSendsTheNewStateAndPatchesTheFirstMatchInPlace) {
    const QList<ShareItem> before{sampleShare(QStringLiteral("a")),
                                  sampleShare(QStringLiteral("b")),
                                  sampleShare(QStringLiteral("b"))};
    AppState::shared().setShares(before);
    backend.server.respond(FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}));
    // One second back leaves room for updatedAt being cut to whole seconds.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    await(shares.toggleActive(QStringLiteral("b"), false));

    EXPECT_EQ(backend.targets(), QList<QByteArray>{"PUT /shares/b"});
    EXPECT_EQ(backend.jsonBody(0), (QJsonObject{{QStringLiteral("isActive"), false}}));
    const QList<ShareItem>& after = AppState::shared().shares();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);  // only the first match
    ShareItem patched = after[1];
    EXPECT_FALSE(patched.isActive);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(patched.updatedAt)
                    .hasMatch())
        << patched.updatedAt.toStdString();
    const QDateTime written = QDateTime::fromString(patched.updatedAt, Qt::ISODate);
    EXPECT_GE(written, start);
    EXPECT_LE(written, QDateTime::currentDateTimeUtc());
    patched.isActive = true;
    patched.updatedAt = before[1].updatedAt;
    EXPECT_EQ(patched, before[1]);  // nothing else changed
}

// A successful response for an id not in the list changes nothing and sets no status message. A
// 404 for a listed id sets "Failed to update share" and leaves the list as it was.
TEST_F(ShareServiceTest, ToggleOfAnUnlistedIdOrAFailureChangesNothing) {
    const QList<ShareItem> before{sampleShare(QStringLiteral("a"))};
    AppState::shared().setShares(before);
    backend.server.respond(FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}));
    await(shares.toggleActive(QStringLiteral("gone"), true));
    EXPECT_EQ(AppState::shared().shares(), before);
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);

    backend.server.respond(FakeServiceBackend::failure(404));
    await(shares.toggleActive(QStringLiteral("a"), false));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to update share"));
    EXPECT_EQ(AppState::shared().shares(), before);
}

// Deleting "a" removes both entries with that id and keeps "b". An id not in the list is still
// sent, with its slashes encoded as %2F so it stays one path segment. After a 500 the message is
// set and the list stays exactly as before.
TEST_F(ShareServiceTest, DeleteRemovesEveryShareWithTheIdOrNothingOnFailure) {
    const QList<ShareItem> before{sampleShare(QStringLiteral("a")),
                                  sampleShare(QStringLiteral("b")),
                                  sampleShare(QStringLiteral("a"))};
    AppState::shared().setShares(before);
    backend.server.respond(FakeServiceBackend::ok());
    await(shares.deleteShare(QStringLiteral("a")));
    ASSERT_EQ(AppState::shared().shares().size(), 1);
    EXPECT_EQ(AppState::shared().shares()[0].id, QStringLiteral("b"));
    await(shares.deleteShare(QStringLiteral("x/../y")));
    EXPECT_EQ(backend.targets(),
              (QList<QByteArray>{"DELETE /shares/a", "DELETE /shares/x%2F..%2Fy"}));

    AppState::shared().setShares(before);
    backend.server.respond(FakeServiceBackend::failure(500));
    await(shares.deleteShare(QStringLiteral("a")));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to delete share"));
    EXPECT_EQ(AppState::shared().shares(), before);
}

}  // namespace
