/*
 * Checks that one account can neither see nor change another account's records, and that stored
 * text and file names never reach SQL, paths or disk names. The first test builds one record of
 * each kind as account A and snapshots every list. It then signs in a second account, fires a
 * table of cross-account requests at A's ids, and compares A's lists with the snapshot. The second
 * test stores strings with quotes, traversal sequences, markup and non-ASCII characters, then
 * checks that they come back unchanged and that blob names stay hexadecimal.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Isolation : public ServerTest {};

TEST_F(Isolation, AnotherUsersObjectsAnswer404AndStayUntouched) {
    const std::string capture = uploadCapture();
    const std::string file = uploadFile("mine.txt", "mine");
    const std::string folder = api().post("/files/folder", {{"name", "f"}}).data()["id"];
    const std::string clip =
        api().post("/clipboard", {{"content", "c"}, {"entryType", "text"}}).data()["id"];
    const std::string note = api().post("/notes", {{"title", "n"}, {"content", ""}}).data()["id"];
    const std::string snippet =
        api()
            .post("/templates", {{"shortcut", "k"}, {"title", "t"}, {"content", "x"}})
            .data()["id"];
    const std::string share = api().post("/shares", {{"captureId", capture}}).data()["id"];
    // A drop upload with no file part must be refused; only the multipart upload on the next line
    // creates the drop.
    ASSERT_EQ(api().post("/drops/upload", json::object()).status, 400);
    api().upload("/drops/upload", "d.txt", "text/plain", "d");

    // Each of these lists must be non-empty for A. Otherwise the later check that B sees an empty
    // list, and that A's list is unchanged, would pass without proving anything.
    const char* lists[] = {"/captures",  "/clipboard", "/files", "/notes",
                           "/templates", "/shares",    "/drops"};
    std::map<std::string, json> before;
    for (const char* list : lists) {
        before[list] = api().get(list).data();
        ASSERT_FALSE(before[list].empty()) << list;
    }

    // signIn creates account B through the login form, so B's Api carries a real second token
    // rather than A's fixed one.
    const Api other = apiAs(signIn("b@example.test"));
    // A null body means the request is sent with an empty body. Each path or body names one of A's
    // ids, including as a parent folder or share target.
    const struct {
        const char* method;
        std::string path;
        json body;
    } attempts[] = {
        {"GET", "/captures/" + capture + "/download", nullptr},
        {"DELETE", "/captures/" + capture, nullptr},
        {"GET", "/files/" + file + "/download", nullptr},
        {"DELETE", "/files/" + file, nullptr},
        {"GET", "/files?folderId=" + folder, nullptr},
        {"POST", "/files/folder", {{"name", "x"}, {"parentId", folder}}},
        {"DELETE", "/files/folder/" + folder, nullptr},
        {"PUT", "/clipboard/" + clip, {{"pinned", true}}},
        {"DELETE", "/clipboard/" + clip, nullptr},
        {"PUT", "/notes/" + note, {{"title", "stolen"}}},
        {"DELETE", "/notes/" + note, nullptr},
        {"PUT", "/templates/" + snippet, {{"title", "stolen"}}},
        {"DELETE", "/templates/" + snippet, nullptr},
        {"GET", "/templates/expand/k", nullptr},
        {"PUT", "/shares/" + share, {{"isActive", false}}},
        {"DELETE", "/shares/" + share, nullptr},
        {"POST", "/shares", {{"captureId", capture}}},
        {"POST", "/shares", {{"fileId", file}}},
    };
    // Every attempt must answer 404, the same status a missing id gets elsewhere, so B cannot tell
    // A's records from ids that do not exist.
    for (const auto& attempt : attempts) {
        const auto reply =
            other.send(attempt.method, attempt.path,
                       attempt.body.is_null() ? "" : attempt.body.dump(), "application/json");
        EXPECT_EQ(reply.status, 404) << attempt.method << " " << attempt.path << ": " << reply.raw;
    }
    // Clearing the clipboard without an id acts only on the caller's entries. A's clipboard list
    // is still compared with its snapshot below.
    EXPECT_EQ(other.del("/clipboard").status, 200);
    for (const char* list : lists) {
        EXPECT_TRUE(other.get(list).data().empty()) << list;
        // The whole JSON is compared, so any changed field counts as a failure, such as a pinned
        // flag, a title or a template's usageCount bumped by B's expand attempt.
        EXPECT_EQ(api().get(list).data(), before[list]) << list << " of the owner is intact";
    }
    EXPECT_EQ(api().get("/templates/expand/k").data()["content"], "x");
    EXPECT_EQ(api().get("/notes").data()[0]["title"], "n");
}

// The loop creates a note, a clipboard entry, a folder and a file per string, so each of the
// counts checked afterwards equals hostile.size().
TEST_F(Isolation, HostileStringsAreStoredVerbatimWithoutEffect) {
    const std::vector<std::string> hostile = {
        "'; DROP TABLE notes; --",
        "\" OR 1=1 --",
        "../../../../etc/passwd",
        "..\\..\\windows\\win.ini",
        "%2e%2e%2f%2e%2e%2fetc",
        "<script>alert(1)</script>",
        "Ünïcødé ✓ 🚀",
    };
    for (const auto& text : hostile) {
        SCOPED_TRACE(text);
        const auto note = api().post("/notes", {{"title", text}, {"content", text}});
        ASSERT_EQ(note.status, 201);
        const auto clip = api().post("/clipboard", {{"content", text}, {"entryType", "text"}});
        ASSERT_EQ(clip.status, 201);
        EXPECT_EQ(clip.data()["content"], text);
        const auto folder = api().post("/files/folder", {{"name", text}});
        ASSERT_EQ(folder.status, 201);
        EXPECT_EQ(folder.data()["name"], text);
        // The hostile text is the uploaded filename itself, which must be kept as the record's
        // filename.
        const auto file = api().upload("/files/upload", text, "text/plain", "payload");
        ASSERT_EQ(file.status, 201) << file.raw;
        EXPECT_EQ(file.data()["filename"], text);
        // The text is percent-encoded into the query. The first hit is expected to be the note
        // whose title is exactly this string.
        const auto search =
            api().get("/notes?pageSize=50&search=" + httplib::detail::encode_query_param(text));
        ASSERT_EQ(search.status, 200);
        ASSERT_FALSE(search.data().empty());
        EXPECT_EQ(search.data()[0]["title"], text);
    }
    // Totals equal to the number of strings show no row was lost or duplicated by any of the
    // inputs.
    EXPECT_EQ(api().get("/notes?pageSize=50").body["pagination"]["total"], hostile.size());
    EXPECT_EQ(api().get("/clipboard?pageSize=50").data().size(), hostile.size());
    // Every file's blob sits directly in the blob folder under a generated name.
    EXPECT_EQ(blobCount(), hostile.size());
    // Blob names must consist only of lowercase hex digits, so no part of a user-supplied filename
    // shapes the on-disk path.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir() / "blobs")) {
        EXPECT_EQ(entry.path().filename().string().find_first_not_of("0123456789abcdef"),
                  std::string::npos);
    }
    // Encoded dot segments inside an id segment must be treated as an unknown id, never resolved
    // against the data folder.
    for (const char* path : {"/files/..%2F..%2Fquillnest.sqlite3/download",
                             "/captures/..%2Fblobs/download", "/files/%2e%2e/download"}) {
        EXPECT_EQ(api().get(path).status, 404) << path;
    }
}

}  // namespace
}  // namespace devserver::test
