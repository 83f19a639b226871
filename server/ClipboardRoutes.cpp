/*
 * Serves a user's clipboard entries: create, filtered paged listing, pinning, single delete and
 * clearing. Each write runs in one database transaction and reads the entry back through
 * readEntry, so responses show the stored row. clipboardJson turns a row into JSON following the
 * column order of kColumns. checkedEntryType limits the type to three words, and previewOf builds
 * the stored one-line preview when the entry is inserted.
 */
#include <array>

#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"

namespace devserver {

namespace {

constexpr std::string_view kColumns =
    "id, content, entry_type, preview, source_device, pinned, created_at";
constexpr std::array kEntryTypes = {std::string_view("text"), std::string_view("link"),
                                    std::string_view("image")};
constexpr std::size_t kPreviewCharacters = 100;

// sourceDevice is left out when its column is NULL, and pinned becomes a JSON boolean.
json clipboardJson(const Statement& row) {
    json item{{"id", row.text(0)},      {"content", row.text(1)},   {"entryType", row.text(2)},
              {"preview", row.text(3)}, {"pinned", row.boolean(5)}, {"createdAt", row.text(6)}};
    if (const auto device = row.optionalText(4)) {
        item["sourceDevice"] = *device;
    }
    return item;
}

json readEntry(Database& db, const std::string& id, const User& user) {
    return readOwned(db, kColumns, "clipboard", id, user, "Clipboard entry", clipboardJson);
}

// Matching is exact and case-sensitive, so "Text" is rejected. An accepted value is returned
// unchanged.
std::string checkedEntryType(const std::string& type) {
    if (std::find(kEntryTypes.begin(), kEntryTypes.end(), type) == kEntryTypes.end()) {
        badRequest("\"entryType\" must be \"text\", \"link\" or \"image\"");
    }
    return type;
}

// One line of at most kPreviewCharacters characters, never cutting a UTF-8 sequence.
std::string previewOf(const std::string& content) {
    std::string preview;
    std::size_t characters = 0;
    for (unsigned char c : content) {
        // A byte of the form 10xxxxxx continues a UTF-8 sequence, and any other byte starts a
        // character. In "é" (0xC3 0xA9), 0xC3 starts a character and 0xA9 does not.
        const bool startsCharacter = (c & 0xc0) != 0x80;
        // The loop stops at the lead byte of character 101, so every continuation byte of
        // character 100 is already copied. Content of 100 characters or fewer is copied whole.
        if (startsCharacter && ++characters > kPreviewCharacters) {
            break;
        }
        // Only newline, carriage return and tab become spaces. All other bytes are kept as they
        // are.
        preview += (c == '\n' || c == '\r' || c == '\t') ? ' ' : static_cast<char>(c);
    }
    return preview;
}

}  // namespace

void registerClipboardRoutes(ApiRouter& router, ApiContext& ctx) {
    router.post("/clipboard", [&ctx](const httplib::Request& req, httplib::Response& res,
                                     const User& user) {
        const json body = jsonBody(req);
        const std::string content = requiredString(body, "content");
        const auto givenType = optionalString(body, "entryType");
        const bool looksLikeLink =
            content.starts_with("http://") || content.starts_with("https://");
        const std::string type =
            checkedEntryType(givenType.value_or(looksLikeLink ? "link" : "text"));
        const auto device = optionalString(body, "sourceDevice");
        const std::string id = newId();
        // The insert and the read-back share one transaction, so a failed read rolls the insert
        // back.
        const json item = ctx.db.transaction([&] {
            ctx.db.run(
                "INSERT INTO clipboard (id, user_id, content, entry_type, preview, source_device, "
                "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {id, user.id, content, type, previewOf(content), nullable(device), nowIso()});
            return readEntry(ctx.db, id, user);
        });
        sendData(res, 201, item);
    });

    router.get("/clipboard",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const Page page = pageOf(req, 50);
                   SqlFilter filter("user_id = ?", {user.id});
                   if (const auto type = queryParam(req, "entryType")) {
                       filter.add("entry_type = ?", {checkedEntryType(*type)});
                   }
                   if (const auto pinned = boolParam(req, "pinned")) {
                       // The flag is bound as the integer 0 or 1 to match the pinned column.
                       filter.add("pinned = ?", {std::int64_t{*pinned}});
                   }
                   // An empty search adds no condition.
                   if (const auto search = queryParam(req, "search"); search && !search->empty()) {
                       filter.addSearch({"content"}, *search);
                   }
                   sendListPage(res, ctx.db, kColumns, "clipboard", filter,
                                "created_at DESC, seq DESC", page, clipboardJson);
               });

    router.put(R"(/clipboard/([^/]+))", [&ctx](const httplib::Request& req, httplib::Response& res,
                                               const User& user) {
        const json body = jsonBody(req);
        const auto pinned = optionalBool(body, "pinned");
        if (!pinned) {
            badRequest("\"pinned\" is required");
        }
        const std::string id = req.matches[1].str();
        const json item = ctx.db.transaction([&] {
            // This owner-scoped read runs first because the UPDATE below matches on id alone. Its
            // result is discarded. If it throws, the transaction rolls back before anything
            // changes.
            readEntry(ctx.db, id, user);
            ctx.db.run("UPDATE clipboard SET pinned = ? WHERE id = ?", {std::int64_t{*pinned}, id});
            return readEntry(ctx.db, id, user);
        });
        sendData(res, 200, item);
    });

    router.del(R"(/clipboard/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   deleteOwned(ctx.db, "clipboard", req.matches[1].str(), user, "Clipboard entry");
                   sendDeleted(res);
               });

    router.del(
        "/clipboard", [&ctx](const httplib::Request&, httplib::Response& res, const User& user) {
            ctx.db.transaction([&] {
                // Pinned entries survive. Only this user's unpinned rows are deleted.
                ctx.db.run("DELETE FROM clipboard WHERE user_id = ? AND pinned = 0", {user.id});
            });
            sendDeleted(res);
        });
}

}  // namespace devserver
