/*
 * Tests the clipboard history API: creating entries, filtering by entry type, pin state and text
 * search, and a clear that spares pinned entries.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Clipboard : public ServerTest {
protected:
    // Uses EXPECT rather than ASSERT, so a failed create is reported and an empty id is returned
    // for the caller to carry on with.
    std::string add(const std::string& content, const std::string& type) {
        const auto reply = api().post(
            "/clipboard", {{"content", content}, {"entryType", type}, {"sourceDevice", "linux"}});
        EXPECT_EQ(reply.status, 201) << reply.raw;
        return reply.data().value("id", "");
    }
    // Collects contents in the order the server lists them, so comparisons also check ordering.
    std::vector<std::string> contents(const std::string& query) {
        const auto reply = api().get("/clipboard" + query);
        EXPECT_EQ(reply.status, 200) << query << ": " << reply.raw;
        std::vector<std::string> out;
        for (const auto& item : reply.data()) {
            out.push_back(item["content"]);
        }
        return out;
    }
};

TEST_F(Clipboard, CreateAnswersTheFullEntry) {
    const std::string text = "line one\nline two " + std::string(200, 'x');
    const auto reply = api().post(
        "/clipboard", {{"content", text}, {"entryType", "text"}, {"sourceDevice", "linux"}});
    ASSERT_EQ(reply.status, 201);
    const json item = reply.data();
    EXPECT_EQ(item["content"], text);
    EXPECT_EQ(item["entryType"], "text");
    EXPECT_EQ(item["sourceDevice"], "linux");
    EXPECT_EQ(item["pinned"], false);
    EXPECT_TRUE(item["createdAt"].is_string());
    const std::string preview = item["preview"];
    // The 218-character text is cut to a 100-character preview, with its newline removed.
    EXPECT_EQ(preview.size(), 100u);
    EXPECT_EQ(preview.find('\n'), std::string::npos);

    const auto empty = api().post("/clipboard", {{"content", ""}, {"entryType", "text"}});
    ASSERT_EQ(empty.status, 201) << "an empty text is a valid entry";
    // When none is given, sourceDevice is left out of the answer instead of being sent empty.
    EXPECT_FALSE(empty.data().contains("sourceDevice"));
}

TEST_F(Clipboard, FiltersAndSearch) {
    add("plain words", "text");
    const std::string pinnedLink = add("https://example.org/a", "link");
    add("https://example.org/b", "link");
    add("100% sure_thing", "text");
    ASSERT_EQ(api().put("/clipboard/" + pinnedLink, {{"pinned", true}}).status, 200);

    // Entries were added as plain words, then the a link, the b link and sure_thing, so the
    // newest-first lists run in reverse. Search ignores case: WORDS finds plain words, and ORG%2Fa
    // decodes to ORG/a. %25 is a URL-encoded % that must match as an ordinary character, and an
    // empty search filters nothing.
    const struct {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        {"?pageSize=50",
         {"100% sure_thing", "https://example.org/b", "https://example.org/a", "plain words"}},
        {"?pageSize=50&entryType=link", {"https://example.org/b", "https://example.org/a"}},
        {"?pageSize=50&entryType=text", {"100% sure_thing", "plain words"}},
        {"?pageSize=50&pinned=true", {"https://example.org/a"}},
        {"?pageSize=50&entryType=link&pinned=true&search=ORG%2Fa", {"https://example.org/a"}},
        {"?pageSize=50&search=WORDS", {"plain words"}},
        {"?pageSize=50&search=%25", {"100% sure_thing"}},
        {"?pageSize=50&search=e_t", {"100% sure_thing"}},
        {"?pageSize=50&search=",
         {"100% sure_thing", "https://example.org/b", "https://example.org/a", "plain words"}},
        {"?pageSize=50&search=nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contents(c.query), c.expected) << c.query;
    }
}

TEST_F(Clipboard, PinAnswersTheEntryAndClearKeepsPinned) {
    const std::string keep = add("keep me", "text");
    const std::string drop = add("drop me", "text");
    const auto pinned = api().put("/clipboard/" + keep, {{"pinned", true}});
    ASSERT_EQ(pinned.status, 200);
    EXPECT_EQ(pinned.data()["pinned"], true);
    EXPECT_EQ(pinned.data()["content"], "keep me");

    // Clearing removes only unpinned entries. The later 404s for the dropped entry confirm it is
    // gone, while the pinned one can still be deleted by id.
    const auto cleared = api().del("/clipboard");
    EXPECT_EQ(cleared.status, 200);
    EXPECT_EQ(cleared.body, json({{"success", true}}));
    EXPECT_EQ(contents("?pageSize=50"), std::vector<std::string>{"keep me"});

    EXPECT_EQ(api().del("/clipboard/" + drop).status, 404);
    EXPECT_EQ(api().put("/clipboard/" + drop, {{"pinned", true}}).status, 404);
    EXPECT_EQ(api().del("/clipboard/" + keep).body, json({{"success", true}}));
    EXPECT_TRUE(contents("?pageSize=50").empty());
}

}  // namespace
}  // namespace devserver::test
