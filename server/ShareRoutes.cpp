/*
 * Handles share links, each pointing at exactly one of the user's captures or files. Creating one
 * validates the body, checks that the target belongs to the user and inserts the link with a new
 * id and slug, storing a password only as its hash. The list reports whether a password exists
 * without returning the hash. An update can change only is_active, and delete removes the link.
 */
#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"

namespace devserver {

namespace {

// "password_hash IS NOT NULL" turns the hash into a flag, so the hash itself is never read; the
// positions here fix shareJson's indices.
constexpr std::string_view kColumns =
    "id, capture_id, file_id, slug, password_hash IS NOT NULL, expires_at, max_downloads, "
    "download_count, is_active, created_at, updated_at";

// captureId, fileId, expiresAt and maxDownloads are left out when their columns are NULL;
// expires_at is read back as text here.
json shareJson(const Statement& row) {
    json item{{"id", row.text(0)},
              {"slug", row.text(3)},
              {"hasPassword", row.boolean(4)},
              {"downloadCount", row.integer(7)},
              {"isActive", row.boolean(8)},
              {"createdAt", row.text(9)},
              {"updatedAt", row.text(10)}};
    if (const auto capture = row.optionalText(1)) {
        item["captureId"] = *capture;
    }
    if (const auto file = row.optionalText(2)) {
        item["fileId"] = *file;
    }
    if (const auto expires = row.optionalText(5)) {
        item["expiresAt"] = *expires;
    }
    if (const auto limit = row.optionalInteger(6)) {
        item["maxDownloads"] = *limit;
    }
    return item;
}

// The table name is joined into the SQL text; every caller passes a fixed name. A record owned by
// another user answers as not found, the same as a missing one.
void requireOwned(Database& db, std::string_view table, const std::string& id, const User& user,
                  const std::string& what) {
    auto row = db.query("SELECT 1 FROM " + std::string(table) + " WHERE id = ? AND user_id = ?",
                        {id, user.id});
    if (!row.step()) {
        notFound(what);
    }
}

}  // namespace

void registerShareRoutes(ApiRouter& router, ApiContext& ctx) {
    router.post(
        "/shares", [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
            const json body = jsonBody(req);
            const auto captureId = optionalString(body, "captureId");
            const auto fileId = optionalString(body, "fileId");
            // Sending both ids or neither one is rejected.
            if (captureId.has_value() == fileId.has_value()) {
                badRequest("Give exactly one of \"captureId\" and \"fileId\"");
            }
            const auto password = optionalString(body, "password");
            // An absent password means the link has none; an empty one is refused rather than
            // stored as a hash of nothing.
            if (password && password->empty()) {
                badRequest("\"password\" must not be empty");
            }
            std::optional<std::string> expiresAt;
            if (const auto text = optionalString(body, "expiresAt")) {
                // The date is parsed and then written out again with isoTime(), so it is stored in
                // that function's form rather than as it was sent.
                const auto when = parseIsoTime(*text);
                if (!when) {
                    badRequest("\"expiresAt\" must be an ISO 8601 date-time");
                }
                expiresAt = isoTime(*when);
            }
            const auto maxDownloads = optionalInteger(body, "maxDownloads");
            // maxDownloads of 0 or below is rejected; an absent value is stored as NULL.
            if (maxDownloads && *maxDownloads < 1) {
                badRequest("\"maxDownloads\" must be at least 1");
            }
            const std::string id = newId();
            const std::string slug = newSlug();
            const std::string now = nowIso();
            // The ownership check and the insert share one transaction, so the target cannot be
            // deleted between the two.
            ctx.db.transaction([&] {
                if (captureId) {
                    requireOwned(ctx.db, "captures", *captureId, user, "Capture");
                } else {
                    requireOwned(ctx.db, "files", *fileId, user, "File");
                }
                ctx.db.run(
                    "INSERT INTO shares (id, user_id, capture_id, file_id, slug, password_hash, "
                    "expires_at, max_downloads, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, user.id, nullable(captureId), nullable(fileId), slug,
                     password ? SqlValue(hashPassword(*password)) : SqlValue(nullptr),
                     nullable(expiresAt),
                     maxDownloads ? SqlValue(*maxDownloads) : SqlValue(nullptr), now, now});
            });
            sendData(res, 201, {{"id", id}, {"slug", slug}});
        });

    router.get("/shares",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const Page page = pageOf(req, 100);
                   const SqlFilter filter("user_id = ?", {user.id});
                   sendListPage(res, ctx.db, kColumns, "shares", filter,
                                "created_at DESC, seq DESC", page, shareJson);
               });

    router.put(R"(/shares/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   // isActive is the only field read from the body, and it is required.
                   const auto isActive = optionalBool(jsonBody(req), "isActive");
                   if (!isActive) {
                       badRequest("\"isActive\" is required");
                   }
                   updateOwned(ctx.db, "shares", req.matches[1].str(), user,
                               {{"is_active", std::int64_t{*isActive}}}, "Share");
                   sendData(res, 200, {{"updated", true}});
               });

    router.del(R"(/shares/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   deleteOwned(ctx.db, "shares", req.matches[1].str(), user, "Share");
                   sendDeleted(res);
               });
}

}  // namespace devserver
