/*
 * Handles the user's notes: create, list, partial update and delete. Creating fills in defaults
 * for absent fields and gives created_at and updated_at the same timestamp. The list can be
 * narrowed by pinned state and by a text search over title and content. An update collects only
 * the fields present in the body into ColumnChanges and hands them, together with the ownership
 * check, to updateOwned().
 */
#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"

namespace devserver {

namespace {

// The order of these columns fixes noteJson's indices, with color at index 4.
constexpr std::string_view kColumns = "id, title, content, pinned, color, created_at, updated_at";

// color is left out of the answer when it is NULL; pinned is read back from its stored integer.
json noteJson(const Statement& row) {
    json item{{"id", row.text(0)},        {"title", row.text(1)},     {"content", row.text(2)},
              {"pinned", row.boolean(3)}, {"createdAt", row.text(5)}, {"updatedAt", row.text(6)}};
    if (const auto color = row.optionalText(4)) {
        item["color"] = *color;
    }
    return item;
}

}  // namespace

void registerNoteRoutes(ApiRouter& router, ApiContext& ctx) {
    router.post(
        "/notes", [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
            const json body = jsonBody(req);
            // An absent title or content becomes an empty string and an absent pinned becomes
            // false, while an absent color is stored as NULL.
            const std::string title = optionalString(body, "title").value_or("");
            const std::string content = optionalString(body, "content").value_or("");
            const bool pinned = optionalBool(body, "pinned").value_or(false);
            const auto color = optionalString(body, "color");
            const std::string id = newId();
            // One timestamp for both columns, so a note that has never been edited has createdAt
            // equal to updatedAt.
            const std::string now = nowIso();
            ctx.db.transaction([&] {
                ctx.db.run(
                    "INSERT INTO notes (id, user_id, title, content, pinned, color, created_at, "
                    "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, user.id, title, content, std::int64_t{pinned}, nullable(color), now, now});
            });
            sendData(res, 201, {{"id", id}, {"createdAt", now}});
        });

    router.get("/notes",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const Page page = pageOf(req, 50);
                   SqlFilter filter("user_id = ?", {user.id});
                   // pinned=true adds "pinned = 1" and pinned=false adds "pinned = 0"; without the
                   // parameter, notes are listed whatever their state.
                   if (const auto pinned = boolParam(req, "pinned")) {
                       filter.add("pinned = ?", {std::int64_t{*pinned}});
                   }
                   // An empty search value is ignored rather than matching everything.
                   if (const auto search = queryParam(req, "search"); search && !search->empty()) {
                       filter.addSearch({"title", "content"}, *search);
                   }
                   // seq orders notes that were created within the same timestamp.
                   sendListPage(res, ctx.db, kColumns, "notes", filter, "created_at DESC, seq DESC",
                                page, noteJson);
               });

    router.put(R"(/notes/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const json body = jsonBody(req);
                   // Only the fields present in the body go into the changes; a field that is
                   // absent keeps its stored value.
                   ColumnChanges changes;
                   if (const auto title = optionalString(body, "title")) {
                       changes.emplace_back("title", *title);
                   }
                   if (const auto content = optionalString(body, "content")) {
                       changes.emplace_back("content", *content);
                   }
                   if (const auto pinned = optionalBool(body, "pinned")) {
                       changes.emplace_back("pinned", std::int64_t{*pinned});
                   }
                   if (const auto color = optionalString(body, "color")) {
                       changes.emplace_back("color", *color);
                   }
                   updateOwned(ctx.db, "notes", req.matches[1].str(), user, changes, "Note");
                   sendData(res, 200, {{"updated", true}});
               });

    router.del(R"(/notes/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   deleteOwned(ctx.db, "notes", req.matches[1].str(), user, "Note");
                   sendDeleted(res);
               });
}

}  // namespace devserver
