/*
 * Serves drops, files kept for 24 hours: an upload writes the content to the blob store, records
 * the row inside the store's callback and answers with that row. The list and download routes hide
 * any drop whose expires_at has passed, so an expired drop stays invisible until
 * purgeExpiredDrops() removes it. That purge runs after each upload, and DevServer also runs it at
 * start and once a minute. A purge deletes the rows first and the blobs after the transaction has
 * committed.
 */
#include <ctime>

#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"
#include "Transfers.h"

namespace devserver {

namespace {

// 86,400 seconds; expires_at is kept as whole epoch seconds, while created_at is ISO text.
constexpr std::time_t kDropLifetimeSeconds = 24 * 60 * 60;
constexpr std::string_view kColumns =
    "id, filename, mime_type, size_bytes, source_device, created_at, expires_at";

// The indices follow kColumns; expires_at is turned from seconds into ISO text, and sourceDevice
// is left out when the column is NULL.
json dropJson(const Statement& row) {
    json item{{"id", row.text(0)},        {"filename", row.text(1)},
              {"mimeType", row.text(2)},  {"sizeBytes", row.integer(3)},
              {"createdAt", row.text(5)}, {"expiresAt", isoTime(row.integer(6))}};
    if (const auto device = row.optionalText(4)) {
        item["sourceDevice"] = *device;
    }
    return item;
}

}  // namespace

// A drop counts as expired from the second its expires_at is reached, the exact opposite of the
// "expires_at > now" test used when listing and downloading. The purge covers every user's drops.
void purgeExpiredDrops(ApiContext& ctx) {
    const auto blobs = ctx.db.transaction([&] {
        const std::int64_t now = std::time(nullptr);
        // The names are read in the same transaction as the delete, so they are exactly the rows
        // being removed.
        auto names = ctx.db.texts("SELECT blob FROM drops WHERE expires_at <= ?", {now});
        ctx.db.run("DELETE FROM drops WHERE expires_at <= ?", {now});
        return names;
    });
    ctx.blobs.remove(blobs);
}

void registerDropRoutes(ApiRouter& router, ApiContext& ctx) {
    router.post("/drops/upload",
                [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                    const auto& file = uploadedFile(req);
                    if (file.filename.empty()) {
                        badRequest("The file part needs a file name");
                    }
                    const auto device = formField(req, "sourceDevice");
                    const std::string id = newId();
                    const std::time_t now = std::time(nullptr);
                    json item;
                    // The row is written inside the callback with the blob name the store gives
                    // it, so the row refers to content that has already been written.
                    ctx.blobs.writeThen(file.content, [&](const std::string& blob) {
                        item = ctx.db.transaction([&] {
                            ctx.db.run(
                                "INSERT INTO drops (id, user_id, filename, mime_type, size_bytes, "
                                "source_device, blob, created_at, expires_at) VALUES (?, ?, ?, ?, "
                                "?, ?, ?, ?, ?)",
                                {id, user.id, file.filename, uploadedMimeType(file),
                                 static_cast<std::int64_t>(file.content.size()), nullable(device),
                                 blob, isoTime(now), std::int64_t{now + kDropLifetimeSeconds}});
                            // Reads the new row back in the same transaction, so the answer has
                            // the same shape as an entry of the list.
                            return readOwned(ctx.db, kColumns, "drops", id, user, "Drop", dropJson);
                        });
                    });
                    // Runs after the answer is built, so the new drop, 24 hours from expiry, is
                    // never part of this purge.
                    purgeExpiredDrops(ctx);
                    sendData(res, 201, item);
                });

    // Expired drops may linger until the next purge; they are never listed or served.
    router.get("/drops",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const Page page = pageOf(req, 50);
                   const SqlFilter filter("user_id = ? AND expires_at > ?",
                                          {user.id, std::int64_t{std::time(nullptr)}});
                   sendListPage(res, ctx.db, kColumns, "drops", filter, "created_at DESC, seq DESC",
                                page, dropJson);
               });

    router.get(R"(/drops/([^/]+)/download)", [&ctx](const httplib::Request& req,
                                                    httplib::Response& res, const User& user) {
        const std::string id = req.matches[1].str();
        // Expiry is checked here first, so an expired drop that has not been purged yet answers as
        // not found.
        const bool live = ctx.db.transaction([&] {
            auto row = ctx.db.query("SELECT 1 FROM drops WHERE id = ? AND expires_at > ?",
                                    {id, std::int64_t{std::time(nullptr)}});
            return row.step();
        });
        if (!live) {
            notFound("Drop");
        }
        const auto stored = findStoredFile(ctx, "drops", id, user, "Drop");
        sendBlob(res, ctx.blobs.path(stored.blob), stored.mimeType, stored.filename, false);
    });
}

}  // namespace devserver
