/*
 * Tests the notes and text-template endpoints as one account. Notes cover create, partial update,
 * listing, deletion and search by title or content. Templates add expansion by shortcut, which
 * also counts uses, along with per-user unique shortcuts that may contain any character and search
 * over shortcut, title and content.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Notes : public ServerTest {};

TEST_F(Notes, CreateUpdateListAndDelete) {
    // Empty title and content are accepted on creation.
    const auto created = api().post("/notes", {{"title", ""}, {"content", ""}});
    ASSERT_EQ(created.status, 201) << created.raw;
    const std::string id = created.data()["id"];
    // Kept to prove later updates leave createdAt unchanged.
    const std::string createdAt = created.data()["createdAt"];

    const auto updated = api().put(
        "/notes/" + id,
        {{"title", "Groceries"}, {"content", "milk, eggs"}, {"pinned", true}, {"color", "yellow"}});
    EXPECT_EQ(updated.status, 200);
    EXPECT_EQ(updated.body, json({{"success", true}, {"data", {{"updated", true}}}}));
    // Absent keys leave their fields alone.
    ASSERT_EQ(api().put("/notes/" + id, json::object()).status, 200);
    // Only pinned changes here, so the list below must show the earlier title, content and colour
    // with pinned false.
    ASSERT_EQ(api().put("/notes/" + id, {{"pinned", false}}).status, 200);

    const auto list = api().get("/notes?pageSize=50");
    ASSERT_EQ(list.data().size(), 1u);
    const json note = list.data()[0];
    EXPECT_EQ(note["id"], id);
    EXPECT_EQ(note["title"], "Groceries");
    EXPECT_EQ(note["content"], "milk, eggs");
    EXPECT_EQ(note["pinned"], false);
    EXPECT_EQ(note["color"], "yellow");
    EXPECT_EQ(note["createdAt"], createdAt);
    EXPECT_TRUE(note["updatedAt"].is_string());

    // pinned must be a JSON boolean; a string gives 400 rather than being coerced.
    EXPECT_EQ(api().put("/notes/" + id, {{"pinned", "yes"}}).status, 400);
    EXPECT_EQ(api().put("/notes/missing", {{"title", "x"}}).status, 404);
    EXPECT_EQ(api().del("/notes/" + id).body, json({{"success", true}}));
    // A second delete of the same id reports 404.
    EXPECT_EQ(api().del("/notes/" + id).status, 404);
    EXPECT_TRUE(api().get("/notes?pageSize=50").data().empty());
}

TEST_F(Notes, SearchLooksAtTitleAndContent) {
    api().post("/notes", {{"title", "Trip plan"}, {"content", "Lisbon"}});
    api().post("/notes", {{"title", "Shopping"}, {"content", "a trip to the shop"}});
    api().post("/notes", {{"title", "Other"}, {"content", "nothing"}});
    // Matching ignores case and looks at both fields. "trip" hits the first title and the second
    // content, while "a%20trip" decodes to "a trip" and hits only the second. An empty search
    // filters nothing.
    EXPECT_EQ(api().get("/notes?pageSize=50&search=trip").data().size(), 2u);
    EXPECT_EQ(api().get("/notes?pageSize=50&search=lisbon").data().size(), 1u);
    EXPECT_EQ(api().get("/notes?pageSize=50&search=a%20trip").data().size(), 1u);
    EXPECT_EQ(api().get("/notes?pageSize=50&search=").data().size(), 3u);
}

class Templates : public ServerTest {};

TEST_F(Templates, CreateExpandUpdateAndDelete) {
    const auto created = api().post(
        "/templates", {{"shortcut", "fori"}, {"title", "For loop"}, {"content", "for (;;) {}"}});
    ASSERT_EQ(created.status, 201) << created.raw;
    EXPECT_EQ(created.data()["shortcut"], "fori");
    const std::string id = created.data()["id"];

    // Two expansions, so the list afterwards reports usageCount 2.
    for (int i = 0; i < 2; ++i) {
        const auto expanded = api().get("/templates/expand/fori");
        ASSERT_EQ(expanded.status, 200);
        EXPECT_EQ(expanded.data(), json({{"content", "for (;;) {}"}}));
    }
    auto item = api().get("/templates?pageSize=50").data()[0];
    EXPECT_EQ(item["usageCount"], 2);
    // An unset category is left out of the item rather than sent as null.
    EXPECT_FALSE(item.contains("category"));

    // A partial update: shortcut and content must keep their values, as checked below.
    const auto updated = api().put("/templates/" + id, {{"title", "Loop"}, {"category", "c"}});
    EXPECT_EQ(updated.body, json({{"success", true}, {"data", {{"updated", true}}}}));
    item = api().get("/templates?pageSize=50").data()[0];
    EXPECT_EQ(item["title"], "Loop");
    EXPECT_EQ(item["category"], "c");
    EXPECT_EQ(item["shortcut"], "fori");
    EXPECT_EQ(item["content"], "for (;;) {}");

    EXPECT_EQ(api().get("/templates/expand/nope").status, 404);
    EXPECT_EQ(api().del("/templates/" + id).body, json({{"success", true}}));
    EXPECT_EQ(api().get("/templates/expand/fori").status, 404);
}

TEST_F(Templates, ShortcutsAreUniquePerUserAndMayHoldAnyCharacter) {
    ASSERT_EQ(
        api().post("/templates", {{"shortcut", "a/b c"}, {"title", "t"}, {"content", "x"}}).status,
        201);
    // Everything after /expand/ is the shortcut, slash included, with %20 decoded to a space.
    EXPECT_EQ(api().get("/templates/expand/a/b%20c").data()["content"], "x");
    const auto duplicate =
        api().post("/templates", {{"shortcut", "a/b c"}, {"title", "u"}, {"content", "y"}});
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.body["error"]["code"], "duplicate_shortcut");
    // A whitespace-only shortcut and a missing title are both rejected with 400.
    EXPECT_EQ(
        api().post("/templates", {{"shortcut", " "}, {"title", "t"}, {"content", "x"}}).status,
        400);
    EXPECT_EQ(api().post("/templates", {{"shortcut", "k"}, {"content", "x"}}).status, 400);

    // Uniqueness holds per account, so B may take the same shortcut and expands to B's own
    // content.
    const std::string other = signIn("b@example.test");
    EXPECT_EQ(apiAs(other)
                  .post("/templates", {{"shortcut", "a/b c"}, {"title", "t"}, {"content", "mine"}})
                  .status,
              201);
    EXPECT_EQ(apiAs(other).get("/templates/expand/a/b%20c").data()["content"], "mine");
}

TEST_F(Templates, SearchCoversShortcutTitleAndContent) {
    api().post("/templates", {{"shortcut", "log"}, {"title", "Console"}, {"content", "print()"}});
    api().post("/templates", {{"shortcut", "cls"}, {"title", "Class"}, {"content", "class X"}});
    for (const auto& [search, count] : std::vector<std::pair<std::string, std::size_t>>{
             {"log", 1}, {"CONSOLE", 1}, {"print", 1}, {"cl", 1}, {"s", 2}, {"zzz", 0}}) {
        EXPECT_EQ(api().get("/templates?pageSize=50&search=" + search).data().size(), count)
            << search;
    }
}

}  // namespace
}  // namespace devserver::test
