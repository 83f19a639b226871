/*
 * Serves a per-user tree of folders and files. A listing reads one folder level from a UNION of
 * both tables, where kind 0 marks folders and 1 marks files. Every ordering starts with kind, so
 * folders come before files. checkedFolder() turns a folder id into the root or one of the user's
 * folders, and it runs inside each transaction that depends on that folder. An upload checks the
 * folder before it writes the blob and again while it inserts the row. Deleting a folder collects
 * the blob names of its whole subtree, deletes the folder and then removes those blobs.
 */
#include "Api.h"
#include "Crypto.h"
#include "Timestamps.h"
#include "Transfers.h"

namespace devserver {

namespace {

// Folders and files of one folder as one list; folders come first.
constexpr std::string_view kEntries =
    "(SELECT 0 AS kind, seq, id, user_id, name, NULL AS filename, NULL AS mime_type, "
    "NULL AS size_bytes, parent_id AS parent, created_at FROM folders "
    "UNION ALL SELECT 1, seq, id, user_id, NULL, filename, mime_type, size_bytes, folder_id, "
    "created_at FROM files) AS entries";
// Positions here fix entryJson's indices: 0 kind, 1 id, 2 name, 3 filename, 4 mime_type, 5
// size_bytes, 6 parent, 7 created_at.
constexpr std::string_view kColumns =
    "kind, id, name, filename, mime_type, size_bytes, parent, created_at";

// A folder gets name and parentId, a file gets filename, mimeType, sizeBytes and folderId; the
// parent key is left out for anything at the root.
json entryJson(const Statement& row) {
    const bool isFolder = row.integer(0) == 0;
    json item{{"id", row.text(1)}, {"createdAt", row.text(7)}};
    if (isFolder) {
        item["name"] = row.text(2);
    } else {
        item["filename"] = row.text(3);
        item["mimeType"] = row.text(4);
        item["sizeBytes"] = row.integer(5);
    }
    if (const auto parent = row.optionalText(6)) {
        item[isFolder ? "parentId" : "folderId"] = *parent;
    }
    return item;
}

// Builds the ORDER BY clause from fixed strings only. With the defaults it gives "kind ASC,
// created_at DESC, seq DESC"; sort=name&order=asc gives "kind ASC, COALESCE(name, filename)
// COLLATE NOCASE ASC, seq ASC". The COALESCE works because a folder row has only a name and a file
// row has only a filename. seq breaks ties between equal keys.
std::string orderBy(const httplib::Request& req) {
    const std::string sort = queryParam(req, "sort").value_or("createdAt");
    const std::string order = queryParam(req, "order").value_or("desc");
    if (order != "asc" && order != "desc") {
        badRequest("\"order\" must be \"asc\" or \"desc\"");
    }
    std::string column;
    if (sort == "createdAt") {
        column = "created_at";
    } else if (sort == "name") {
        column = "COALESCE(name, filename) COLLATE NOCASE";
    } else {
        badRequest("\"sort\" must be \"createdAt\" or \"name\"");
    }
    const std::string direction = order == "asc" ? " ASC" : " DESC";
    return "kind ASC, " + column + direction + ", seq" + direction;
}

// An empty or absent folder id means the root; any other must be one of the user's folders.
std::optional<std::string> checkedFolder(Database& db, const std::optional<std::string>& folderId,
                                         const User& user) {
    if (!folderId || folderId->empty()) {
        return std::nullopt;
    }
    // A folder owned by another user answers as not found, the same as one that does not exist.
    auto row = db.query("SELECT 1 FROM folders WHERE id = ? AND user_id = ?", {*folderId, user.id});
    if (!row.step()) {
        notFound("Folder");
    }
    return folderId;
}

}  // namespace

void registerFileRoutes(ApiRouter& router, ApiContext& ctx) {
    router.get("/files",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   const Page page = pageOf(req, 100);
                   const std::string order = orderBy(req);
                   const auto folder = ctx.db.transaction(
                       [&] { return checkedFolder(ctx.db, queryParam(req, "folderId"), user); });
                   // "parent" is the folder's parent_id on folder rows and the file's folder_id on
                   // file rows, so a single condition selects both kinds at one level.
                   SqlFilter filter("user_id = ?", {user.id});
                   if (folder) {
                       filter.add("parent = ?", {*folder});
                   } else {
                       filter.add("parent IS NULL", {});
                   }
                   sendListPage(res, ctx.db, kColumns, kEntries, filter, order, page, entryJson);
               });

    router.post("/files/folder", [&ctx](const httplib::Request& req, httplib::Response& res,
                                        const User& user) {
        const json body = jsonBody(req);
        const std::string name = requiredString(body, "name");
        // A name made only of spaces, tabs or line breaks is rejected; any other name is stored
        // exactly as sent, untrimmed.
        if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
            badRequest("\"name\" must not be empty");
        }
        const std::string id = newId();
        ctx.db.transaction([&] {
            const auto parent = checkedFolder(ctx.db, optionalString(body, "parentId"), user);
            ctx.db.run(
                "INSERT INTO folders (id, user_id, parent_id, name, created_at) "
                "VALUES (?, ?, ?, ?, ?)",
                {id, user.id, nullable(parent), name, nowIso()});
        });
        sendData(res, 201, {{"id", id}, {"name", name}});
    });

    router.post("/files/upload", [&ctx](const httplib::Request& req, httplib::Response& res,
                                        const User& user) {
        const auto& file = uploadedFile(req);
        if (file.filename.empty()) {
            badRequest("The file part needs a file name");
        }
        const auto folderId = formField(req, "folderId");
        // Checked before anything is written, so an upload to a missing or foreign folder fails
        // without storing its content.
        ctx.db.transaction([&] { checkedFolder(ctx.db, folderId, user); });
        const std::string id = newId();
        const std::string blob = ctx.blobs.writeThen(file.content, [&](const std::string& name) {
            ctx.db.transaction([&] {
                // Checked again here: the folder may have gone while the blob was written.
                const auto folder = checkedFolder(ctx.db, folderId, user);
                ctx.db.run(
                    "INSERT INTO files (id, user_id, folder_id, filename, mime_type, size_bytes, "
                    "blob, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, user.id, nullable(folder), file.filename, uploadedMimeType(file),
                     static_cast<std::int64_t>(file.content.size()), name, nowIso()});
            });
        });
        sendData(res, 201, {{"id", id}, {"filename", file.filename}, {"r2Key", "files/" + blob}});
    });

    router.get(R"(/files/([^/]+)/download)", [&ctx](const httplib::Request& req,
                                                    httplib::Response& res, const User& user) {
        const auto stored = findStoredFile(ctx, "files", req.matches[1].str(), user, "File");
        sendBlob(res, ctx.blobs.path(stored.blob), stored.mimeType, stored.filename, false);
    });

    router.del(R"(/files/folder/([^/]+))", [&ctx](const httplib::Request& req,
                                                  httplib::Response& res, const User& user) {
        const std::string id = req.matches[1].str();
        // The recursive query starts from the folder itself and adds the children of each folder
        // already found. For A containing B, which contains C, the tree is {A, B, C}, and the
        // files in all three give their blob names. The names must be read before the delete,
        // because the cascade removes those file rows.
        const auto blobs = ctx.db.transaction([&] {
            checkedFolder(ctx.db, id, user);
            auto names = ctx.db.texts(
                "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL "
                "SELECT folders.id FROM folders JOIN tree ON folders.parent_id = tree.id) "
                "SELECT blob FROM files WHERE folder_id IN (SELECT id FROM tree)",
                {id});
            // Sub-folders, their files and the files' share links go by cascade.
            ctx.db.run("DELETE FROM folders WHERE id = ?", {id});
            return names;
        });
        // Runs after the transaction has committed, so the blobs go only once the rows that
        // referred to them are gone.
        ctx.blobs.remove(blobs);
        sendDeleted(res);
    });

    router.del(R"(/files/([^/]+))",
               [&ctx](const httplib::Request& req, httplib::Response& res, const User& user) {
                   deleteStoredFile(ctx, "files", req.matches[1].str(), user, "File");
                   sendDeleted(res);
               });
}

}  // namespace devserver
