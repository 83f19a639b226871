/*
 * Serves a user's captures: upload, paged listing, download and delete. Upload first writes the
 * file bytes to the blob store. Then, inside writeThen, it inserts the row and reads it back in
 * one transaction, so a failed insert rolls back and also deletes the blob. captureJson shapes the
 * rows, and its column indexes follow kColumns. Stored-file lookup and deletion go through
 * findStoredFile and deleteStoredFile.
 */
#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"
#include "Transfers.h"

namespace devserver {

namespace {

// The seventh column is the slug of the capture's active share with the highest seq, or NULL when
// no share is active.
constexpr std::string_view kColumns =
    "id, filename, mime_type, size_bytes, capture_type, created_at, "
    "(SELECT slug FROM shares WHERE shares.capture_id = captures.id AND shares.is_active = 1 "
    "ORDER BY shares.seq DESC LIMIT 1)";

json captureJson(const Statement& row, const std::string& webBaseUrl) {
    json item{{"id", row.text(0)},          {"filename", row.text(1)},
              {"mimeType", row.text(2)},    {"sizeBytes", row.integer(3)},
              {"captureType", row.text(4)}, {"createdAt", row.text(5)}};
    // shareUrl is set only when that slug is not NULL. It is webBaseUrl followed by /s/ and the
    // slug.
    if (const auto slug = row.optionalText(6)) {
        item["shareUrl"] = webBaseUrl + "/s/" + *slug;
    }
    return item;
}

std::string captureType(const httplib::Request& req) {
    const auto type = formField(req, "captureType");
    // A missing, empty or longer-than-64-character value is rejected. Exactly 64 characters
    // passes.
    if (!type || type->empty() || type->size() > 64) {
        badRequest("\"captureType\" is required (at most 64 characters)");
    }
    return *type;
}

}  // namespace

void registerCaptureRoutes(ApiRouter& router, ApiContext& ctx) {
    router.post("/captures/upload", [&ctx](const httplib::Request& req, httplib::Response& res,
                                           const User& user) {
        const auto& file = uploadedFile(req);
        const std::string type = captureType(req);
        if (file.filename.empty()) {
            badRequest("The file part needs a file name");
        }
        const std::string id = newId();
        json item;
        // item is filled inside the callback because writeThen returns only the blob name.
        ctx.blobs.writeThen(file.content, [&](const std::string& blob) {
            item = ctx.db.transaction([&] {
                ctx.db.run(
                    "INSERT INTO captures (id, user_id, filename, mime_type, size_bytes, "
                    "capture_type, blob, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, user.id, file.filename, uploadedMimeType(file),
                     static_cast<std::int64_t>(file.content.size()), type, blob, nowIso()});
                auto row = ctx.db.query(
                    std::string("SELECT ") + std::string(kColumns) + " FROM captures WHERE id = ?",
                    {id});
                // The row was inserted in this same transaction, so the first step lands on it.
                row.step();
                return captureJson(row, ctx.webBaseUrl);
            });
        });
        sendData(res, 201, item);
    });

    router.get("/captures", [&ctx](const httplib::Request& req, httplib::Response& res,
                                   const User& user) {
        const Page page = pageOf(req, 50);
        const SqlFilter filter("user_id = ?", {user.id});
        // Rows come newest first, and seq breaks ties between rows with equal created_at.
        sendListPage(res, ctx.db, kColumns, "captures", filter, "created_at DESC, seq DESC", page,
                     [&](const Statement& row) { return captureJson(row, ctx.webBaseUrl); });
    });

    // The captured id is the single path segment before /download.
    router.get(R"(/captures/([^/]+)/download)", [&ctx](const httplib::Request& req,
                                                       httplib::Response& res, const User& user) {
        const auto stored = findStoredFile(ctx, "captures", req.matches[1].str(), user, "Capture");
        sendBlob(res, ctx.blobs.path(stored.blob), stored.mimeType, stored.filename, false);
    });

    router.del(R"(/captures/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   deleteStoredFile(ctx, "captures", req.matches[1].str(), user, "Capture");
                   sendDeleted(res);
               });
}

}  // namespace devserver
