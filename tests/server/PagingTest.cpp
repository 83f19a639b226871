/*
 * Checks page-based listing on notes and captures. Seven of each are created, and a table of
 * queries fixes each reply's pagination object along with the first and last item of the page.
 * Items come newest first. Notes are identified by title; captures are identified by downloading
 * their bytes, which hold their index.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Paging : public ServerTest {};

TEST_F(Paging, PagesLimitsAndTotals) {
    // Notes and captures share the index i, so note 6 and capture "6" are the newest of each.
    for (int i = 0; i < 7; ++i) {
        api().post("/notes", {{"title", "note " + std::to_string(i)}, {"content", ""}});
        uploadCapture(std::to_string(i));
    }
    // With 7 items and pageSize 3, totalPages is ceil(7/3) = 3, and page 3 holds only note 0. Page
    // 4 is empty but still reports pagination. A pageSize of 5000 is capped at 1000. On captures,
    // limit wins over pageSize: with limit=4, page 2 holds captures 2, 1 and 0.
    const struct {
        std::string query;
        std::vector<std::string> firstAndLast;  // titles (or capture bytes) of the page
        json pagination;
    } cases[] = {
        {"/notes",
         {"note 6", "note 0"},
         {{"page", 1}, {"pageSize", 50}, {"total", 7}, {"totalPages", 1}}},
        {"/notes?pageSize=3",
         {"note 6", "note 4"},
         {{"page", 1}, {"pageSize", 3}, {"total", 7}, {"totalPages", 3}}},
        {"/notes?pageSize=3&page=3",
         {"note 0", "note 0"},
         {{"page", 3}, {"pageSize", 3}, {"total", 7}, {"totalPages", 3}}},
        {"/notes?pageSize=3&page=4",
         {},
         {{"page", 4}, {"pageSize", 3}, {"total", 7}, {"totalPages", 3}}},
        {"/notes?pageSize=5000",
         {"note 6", "note 0"},
         {{"page", 1}, {"pageSize", 1000}, {"total", 7}, {"totalPages", 1}}},
        {"/captures?limit=2",
         {"6", "5"},
         {{"page", 1}, {"pageSize", 2}, {"total", 7}, {"totalPages", 4}}},
        {"/captures?limit=2&pageSize=5",
         {"6", "5"},
         {{"page", 1}, {"pageSize", 2}, {"total", 7}, {"totalPages", 4}}},
        {"/captures?limit=4&page=2",
         {"2", "0"},
         {{"page", 2}, {"pageSize", 4}, {"total", 7}, {"totalPages", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto reply = api().get(c.query);
        ASSERT_EQ(reply.status, 200) << reply.raw;
        EXPECT_EQ(reply.body["pagination"], c.pagination);
        const json& items = reply.data();
        if (c.firstAndLast.empty()) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_FALSE(items.empty());
        // Notes carry a title; captures do not, so their downloaded bytes serve as the label.
        const auto label = [&](const json& item) {
            return item.contains("title")
                       ? item["title"].get<std::string>()
                       : api().get("/captures/" + item["id"].get<std::string>() + "/download").raw;
        };
        EXPECT_EQ(label(items.front()), c.firstAndLast[0]);
        EXPECT_EQ(label(items.back()), c.firstAndLast[1]);
    }
}

}  // namespace
}  // namespace devserver::test
