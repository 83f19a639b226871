/*
 * Registers the per-user template endpoints: create, a paged list with search, expand by shortcut,
 * partial update and delete. Every query is scoped to the signed-in user's id, so a shortcut only
 * has to be unique among one user's templates. Create and update pass the shortcut through
 * checkedShortcut and shortcutTaken before writing, and answer 409 on a clash. Expand looks a
 * template up by its exact shortcut and raises its usage count in the same transaction.
 * templateJson turns each listed row into the response shape.
 */
#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"

namespace devserver {

namespace {

// The column order is fixed because templateJson reads by position: id is 0, category 4,
// usage_count 5 and updated_at 7. Reordering this list without changing those indices would
// scramble the JSON.
constexpr std::string_view kColumns =
    "id, shortcut, title, content, category, usage_count, created_at, updated_at";

json templateJson(const Statement& row) {
    json item{{"id", row.text(0)},       {"shortcut", row.text(1)},      {"title", row.text(2)},
              {"content", row.text(3)},  {"usageCount", row.integer(5)}, {"createdAt", row.text(6)},
              {"updatedAt", row.text(7)}};
    // category is the only column read as optional; when it is NULL the key is left out of the
    // item rather than sent as null.
    if (const auto category = row.optionalText(4)) {
        item["category"] = *category;
    }
    return item;
}

// Keys are compared as given, without surrounding blanks; an empty key cannot be expanded.
std::string checkedShortcut(const std::string& shortcut) {
    const auto first = shortcut.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        badRequest("\"shortcut\" must not be empty");
    }
    const auto last = shortcut.find_last_not_of(" \t\r\n");
    // Example: "  sig " gives first 2 and last 4, so the substring is "sig". A value made only of
    // blanks makes first npos and ends in a 400 above.
    return shortcut.substr(first, last - first + 1);
}

// exceptId lets an update ignore the template's own row. On create it is the freshly generated id,
// which matches no row, so any template with the shortcut counts.
bool shortcutTaken(Database& db, const User& user, const std::string& shortcut,
                   const std::string& exceptId) {
    auto row = db.query("SELECT 1 FROM templates WHERE user_id = ? AND shortcut = ? AND id != ?",
                        {user.id, shortcut, exceptId});
    return row.step();
}

[[noreturn]] void shortcutConflict(const std::string& shortcut) {
    throw HttpError(409, "duplicate_shortcut",
                    "A template with the shortcut \"" + shortcut + "\" already exists");
}

}  // namespace

void registerTemplateRoutes(ApiRouter& router, ApiContext& ctx) {
    router.post("/templates", [&ctx](const httplib::Request& req, httplib::Response& res,
                                     const User& user) {
        const json body = jsonBody(req);
        const std::string shortcut = checkedShortcut(requiredString(body, "shortcut"));
        const std::string title = requiredString(body, "title");
        const std::string content = requiredString(body, "content");
        const auto category = optionalString(body, "category");
        // The id and timestamp are made before the transaction so the response can return them;
        // created_at and updated_at start equal.
        const std::string id = newId();
        const std::string now = nowIso();
        // shortcutConflict throws before the insert is reached, so a clash writes nothing.
        ctx.db.transaction([&] {
            if (shortcutTaken(ctx.db, user, shortcut, id)) {
                shortcutConflict(shortcut);
            }
            ctx.db.run(
                "INSERT INTO templates (id, user_id, shortcut, title, content, category, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {id, user.id, shortcut, title, content, nullable(category), now, now});
        });
        sendData(res, 201, {{"id", id}, {"shortcut", shortcut}, {"createdAt", now}});
    });

    router.get("/templates",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const Page page = pageOf(req, 50);
                   SqlFilter filter("user_id = ?", {user.id});
                   // An empty search parameter is treated like none; otherwise the term is matched
                   // against shortcut, title and content.
                   if (const auto search = queryParam(req, "search"); search && !search->empty()) {
                       filter.addSearch({"shortcut", "title", "content"}, *search);
                   }
                   // Newest first. seq orders templates whose created_at is equal, which happens
                   // for templates created within the same second, since nowIso has one-second
                   // resolution.
                   sendListPage(res, ctx.db, kColumns, "templates", filter,
                                "created_at DESC, seq DESC", page, templateJson);
               });

    // The pattern (.+) takes the rest of the path, so a shortcut containing slashes still matches;
    // the key is used as matched, without trimming.
    router.get(R"(/templates/expand/(.+))", [&ctx](const httplib::Request& req,
                                                   httplib::Response& res, const User& user) {
        const std::string key = req.matches[1].str();
        const std::string content = ctx.db.transaction([&] {
            auto row =
                ctx.db.query("SELECT id, content FROM templates WHERE user_id = ? AND shortcut = ?",
                             {user.id, key});
            if (!row.step()) {
                notFound("Template");
            }
            const std::string id = row.text(0);
            std::string text = row.text(1);
            // Each expansion counts one use. An unknown shortcut answers 404 before anything is
            // updated.
            ctx.db.run("UPDATE templates SET usage_count = usage_count + 1 WHERE id = ?", {id});
            return text;
        });
        sendData(res, 200, {{"content", content}});
    });

    router.put(R"(/templates/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const json body = jsonBody(req);
                   const std::string id = req.matches[1].str();
                   ColumnChanges changes;
                   // The shortcut is only checked and changed when the body carries one. A
                   // shortcut equal to the template's current one passes, because its own id is
                   // excluded from the check.
                   if (const auto shortcut = optionalString(body, "shortcut")) {
                       const std::string key = checkedShortcut(*shortcut);
                       const bool taken =
                           ctx.db.transaction([&] { return shortcutTaken(ctx.db, user, key, id); });
                       if (taken) {
                           shortcutConflict(key);
                       }
                       changes.emplace_back("shortcut", key);
                   }
                   // Fields absent from the body stay untouched; any value optionalString returns
                   // for them is written as given.
                   for (const char* field : {"title", "content", "category"}) {
                       if (const auto value = optionalString(body, field)) {
                           changes.emplace_back(field, *value);
                       }
                   }
                   updateOwned(ctx.db, "templates", id, user, changes, "Template");
                   sendData(res, 200, {{"updated", true}});
               });

    router.del(R"(/templates/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   deleteOwned(ctx.db, "templates", req.matches[1].str(), user, "Template");
                   sendDeleted(res);
               });
}

}  // namespace devserver
