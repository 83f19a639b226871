#include <functional>
#include <ostream>

#include "ClipboardFixture.h"
#include "support/Await.h"

namespace {

using clipboard_testing::ClipboardTest;
using clipboard_testing::entry;
using clipboard_testing::entryJson;
using testing_support::await;
using testing_support::waitUntil;

struct ListingCase {
    const char* name;
    std::optional<QString> entryType;
    std::optional<bool> pinned;
    std::optional<QString> search;
    const char* target;
};

void PrintTo(const ListingCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipboardListing : public ClipboardTest, public testing::WithParamInterface<ListingCase> {};

TEST_P(ClipboardListing, BuildsTheQueryPieceByPiece) {
    const ListingCase& c = GetParam();
    await(ClipboardMonitor::shared().loadEntries(c.entryType, c.pinned, c.search));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, c.target);
}

const QString kLink = QStringLiteral("link");

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardListing,
    testing::Values(
        ListingCase{"NoFilters", {}, {}, {}, "/clipboard?pageSize=50"},
        ListingCase{"AllFilters", kLink, true, QStringLiteral("a b"),
                    "/clipboard?pageSize=50&entryType=link&pinned=true&search=a%20b"},
        ListingCase{"PinnedFalseAddsNothing",
                    QStringLiteral("text"),
                    false,
                    {},
                    "/clipboard?pageSize=50&entryType=text"},
        ListingCase{
            "EmptySearchAddsNothing", {}, true, QString(), "/clipboard?pageSize=50&pinned=true"},
        ListingCase{"BlankSearchIsSent",
                    {},
                    {},
                    QStringLiteral("  "),
                    "/clipboard?pageSize=50&search=%20%20"},
        // "&", "=" and "+" are encoded so that a search text cannot add parameters.
        ListingCase{"QueryDelimitersEncoded",
                    {},
                    {},
                    QStringLiteral("a&b=c+d?e"),
                    "/clipboard?pageSize=50&search=a%26b%3Dc%2Bd?e"},
        ListingCase{"PercentAndUnicode",
                    {},
                    {},
                    QStringLiteral("100% é/:@"),
                    "/clipboard?pageSize=50&search=100%25%20%C3%A9/:@"}),
    [](const testing::TestParamInfo<ListingCase>& param) { return param.param.name; });

TEST_F(ClipboardTest, ListingReplacesEntriesInOrderAndKeepsThemWhenDataIsAbsentOrTheCallFails) {
    listed = QJsonArray{entryJson(QStringLiteral("b"), QStringLiteral("2")),
                        entryJson(QStringLiteral("a"), QStringLiteral("1"), true)};
    await(ClipboardMonitor::shared().loadEntries());
    const QList<ClipboardItem> loaded{entry(QStringLiteral("b"), QStringLiteral("2")),
                                      entry(QStringLiteral("a"), QStringLiteral("1"), true)};
    EXPECT_EQ(state.clipboardEntries(), loaded);

    listed = QJsonValue::Undefined;
    await(ClipboardMonitor::shared().loadEntries());
    EXPECT_EQ(state.clipboardEntries(), loaded);

    failing = true;
    await(ClipboardMonitor::shared().loadEntries());
    EXPECT_EQ(state.clipboardEntries(), loaded);
    EXPECT_FALSE(state.statusMessage().has_value());
}

TEST(ClipboardClassification, OnlyAnExactLowerCaseSchemePrefixIsALink) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com", "link"}, {"http://x", "link"}, {"https://", "link"},
        {"HTTPS://example.com", "text"}, {"Http://x", "text"}, {" https://x", "text"},
        {"\nhttp://x", "text"},          {"ftp://x", "text"},  {"https:/x", "text"},
        {"see https://x", "text"},       {"", "text"},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(ClipboardMonitor::entryTypeOf(QString::fromUtf8(text)), QLatin1String(type))
            << text;
    }
}

TEST_F(ClipboardTest, SyncUploadsTheTextAsReadThenSaysSoAndReloadsUnfiltered) {
    const QString text = QStringLiteral("  https://x is not a link \n");
    pasteboard->copyFromElsewhere(text);
    ClipboardMonitor::shared().syncClipboard();
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("entries")); }));

    EXPECT_EQ(sentRequests(), QStringList({QStringLiteral("POST /clipboard"),
                                           QStringLiteral("GET /clipboard?pageSize=50")}));
    EXPECT_EQ(sentBody(0),
              QJsonObject({{QStringLiteral("content"), text},
                           {QStringLiteral("entryType"), QStringLiteral("text")},
                           {QStringLiteral("sourceDevice"), QStringLiteral("linux")}}));
    EXPECT_EQ(events, QStringList({QStringLiteral("status: Clipboard synced!"),
                                   QStringLiteral("entries")}));
}

TEST_F(ClipboardTest, ASyncReloadsWithTheFilterThePageLastAskedFor) {
    await(ClipboardMonitor::shared().loadEntries(std::nullopt, true, std::nullopt));
    events.clear();
    pasteboard->copyFromElsewhere(QStringLiteral("copied"));
    ClipboardMonitor::shared().syncClipboard();
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("entries")); }));
    EXPECT_EQ(sentRequests().last(), QStringLiteral("GET /clipboard?pageSize=50&pinned=true"));
}

TEST_F(ClipboardTest, SyncSendsEmptyTextButNothingWithoutTextOrForASecret) {
    pasteboard->copyFromElsewhere(std::nullopt);
    ClipboardMonitor::shared().syncClipboard();
    pasteboard->copyFromElsewhere(QStringLiteral("hunter2"), /*secret=*/true);
    ClipboardMonitor::shared().syncClipboard();
    pasteboard->copyFromElsewhere(QString());
    ClipboardMonitor::shared().syncClipboard();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));

    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(sentBody(0).value(QStringLiteral("content")), QJsonValue(QString()));
    EXPECT_EQ(sentBody(0).value(QStringLiteral("entryType")), QJsonValue(QStringLiteral("text")));
    // The secret's text was never even read.
    EXPECT_EQ(pasteboard->textReads, 2);
}

TEST_F(ClipboardTest, ATextOverTheLimitIsNotSentAndTheStatusSaysWhy) {
    pasteboard->copyFromElsewhere(
        QString(static_cast<qsizetype>(Pasteboard::kTextLimit) + 1, u'x'));
    ClipboardMonitor::shared().syncClipboard();
    EXPECT_EQ(
        events,
        QStringList{QStringLiteral("status: Sync failed: the copied text is larger than 4 MB")});
    pasteboard->copyFromElsewhere(QString(static_cast<qsizetype>(Pasteboard::kTextLimit), u'x'));
    ClipboardMonitor::shared().syncClipboard();
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(server.requests()[0].method, "POST");
}

TEST_F(ClipboardTest, AddManualPostsTheTextReloadsAndThenSaysSo) {
    await(ClipboardMonitor::shared().addManual(QStringLiteral("http://typed.example")));
    EXPECT_EQ(sentRequests(), QStringList({QStringLiteral("POST /clipboard"),
                                           QStringLiteral("GET /clipboard?pageSize=50")}));
    EXPECT_EQ(sentBody(0),
              QJsonObject({{QStringLiteral("content"), QStringLiteral("http://typed.example")},
                           {QStringLiteral("entryType"), QStringLiteral("link")},
                           {QStringLiteral("sourceDevice"), QStringLiteral("linux")}}));
    EXPECT_EQ(events, QStringList({QStringLiteral("entries"),
                                   QStringLiteral("status: Clipboard entry added")}));
    EXPECT_EQ(pasteboard->writes, 0);
}

TEST_F(ClipboardTest, ClearNonPinnedDeletesTheCollectionReloadsAndThenSaysSo) {
    await(ClipboardMonitor::shared().clearNonPinned());
    EXPECT_EQ(sentRequests(), QStringList({QStringLiteral("DELETE /clipboard"),
                                           QStringLiteral("GET /clipboard?pageSize=50")}));
    EXPECT_EQ(events, QStringList({QStringLiteral("entries"),
                                   QStringLiteral("status: Cleared non-pinned entries")}));
}

struct FailureCase {
    const char* name;
    std::function<void()> operation;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipboardFailure : public ClipboardTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ClipboardFailure, ShowsTheOperationsMessageAndLeavesTheListAlone) {
    const QList<ClipboardItem> before{entry(QStringLiteral("e1"), QStringLiteral("one"), false)};
    state.setClipboardEntries(before);
    events.clear();
    failing = true;
    pasteboard->copyFromElsewhere(QStringLiteral("copied"));

    GetParam().operation();
    ASSERT_TRUE(waitUntil([&] { return state.statusMessage().has_value(); }));

    EXPECT_EQ(state.statusMessage(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(state.clipboardEntries(), before);
    EXPECT_EQ(events.size(), 1) << events.join(u',').toStdString();
    EXPECT_EQ(server.requests().size(), 1);
}

const QString kE1 = QStringLiteral("e1");

INSTANTIATE_TEST_SUITE_P(
    Operations, ClipboardFailure,
    testing::Values(
        FailureCase{"Sync", [] { ClipboardMonitor::shared().syncClipboard(); }, "Sync failed"},
        FailureCase{"AddManual",
                    [] { await(ClipboardMonitor::shared().addManual(QStringLiteral("t"))); },
                    "Failed to add clipboard entry"},
        FailureCase{"TogglePin", [] { await(ClipboardMonitor::shared().togglePin(kE1, true)); },
                    "Failed to update pin"},
        FailureCase{"DeleteEntry", [] { await(ClipboardMonitor::shared().deleteEntry(kE1)); },
                    "Failed to delete entry"},
        FailureCase{"ClearNonPinned", [] { await(ClipboardMonitor::shared().clearNonPinned()); },
                    "Failed to clear entries"}),
    [](const testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST_F(ClipboardTest, TogglePinPatchesTheFirstMatchInPlaceSilently) {
    const QList<ClipboardItem> before{entry(QStringLiteral("a"), QStringLiteral("1")),
                                      entry(QStringLiteral("b"), QStringLiteral("2"), false),
                                      entry(QStringLiteral("b"), QStringLiteral("3"), false)};
    state.setClipboardEntries(before);
    events.clear();

    await(ClipboardMonitor::shared().togglePin(QStringLiteral("b"), true));

    ASSERT_EQ(sentRequests(), QStringList({QStringLiteral("PUT /clipboard/b")}));
    EXPECT_EQ(sentBody(0), QJsonObject({{QStringLiteral("pinned"), true}}));
    QList<ClipboardItem> expected = before;
    expected[1].pinned = true;
    EXPECT_EQ(state.clipboardEntries(), expected);
    EXPECT_EQ(events, QStringList({QStringLiteral("entries")}));

    events.clear();
    await(ClipboardMonitor::shared().togglePin(QStringLiteral("gone"), false));
    EXPECT_EQ(state.clipboardEntries(), expected);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(state.statusMessage().has_value());
}

TEST_F(ClipboardTest, DeleteEntryRemovesEveryMatchKeepingOrderSilently) {
    state.setClipboardEntries({entry(QStringLiteral("a"), QStringLiteral("1")),
                               entry(QStringLiteral("b"), QStringLiteral("2")),
                               entry(QStringLiteral("c"), QStringLiteral("3")),
                               entry(QStringLiteral("b"), QStringLiteral("4"))});
    events.clear();

    await(ClipboardMonitor::shared().deleteEntry(QStringLiteral("b")));
    EXPECT_EQ(sentRequests(), QStringList({QStringLiteral("DELETE /clipboard/b")}));
    const QList<ClipboardItem> remaining{entry(QStringLiteral("a"), QStringLiteral("1")),
                                         entry(QStringLiteral("c"), QStringLiteral("3"))};
    EXPECT_EQ(state.clipboardEntries(), remaining);

    await(ClipboardMonitor::shared().deleteEntry(QStringLiteral("gone")));
    EXPECT_EQ(state.clipboardEntries(), remaining);
    EXPECT_EQ(events, QStringList({QStringLiteral("entries")}));
    EXPECT_FALSE(state.statusMessage().has_value());
}

TEST_F(ClipboardTest, AnIdCannotReachAnotherEndpoint) {
    await(ClipboardMonitor::shared().togglePin(QStringLiteral("../notes/n1?x=1"), true));
    await(ClipboardMonitor::shared().deleteEntry(QStringLiteral("a/b")));
    EXPECT_EQ(sentRequests(), QStringList({QStringLiteral("PUT /clipboard/..%2Fnotes%2Fn1%3Fx=1"),
                                           QStringLiteral("DELETE /clipboard/a%2Fb")}));
}

}  // namespace
