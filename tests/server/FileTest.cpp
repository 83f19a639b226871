/*
 * Tests the file store: folders and files listed together, sorting, paging and folder scoping, and
 * download and delete. It also covers a folder delete that takes its subfolders, files, stored
 * bytes and share links with it.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Files : public ServerTest {
protected:
    // parentId is sent only when given, so top-level folders are created without that key.
    std::string folder(const std::string& name, const std::string& parentId = "") {
        json body{{"name", name}};
        if (!parentId.empty()) {
            body["parentId"] = parentId;
        }
        const auto reply = api().post("/files/folder", body);
        EXPECT_EQ(reply.status, 201) << reply.raw;
        EXPECT_EQ(reply.data().value("name", ""), name);
        return reply.data().value("id", "");
    }
    // Folders carry name and files carry filename, so each entry contributes whichever it has.
    std::vector<std::string> names(const std::string& query) {
        const auto reply = api().get("/files" + query);
        EXPECT_EQ(reply.status, 200) << query << ": " << reply.raw;
        std::vector<std::string> out;
        for (const auto& entry : reply.data()) {
            out.push_back(entry.contains("name") ? entry["name"] : entry["filename"]);
        }
        return out;
    }
};

TEST_F(Files, FoldersAndFilesShareOneListWithTheirOwnFields) {
    const std::string docs = folder("Docs");
    const auto upload = api().upload("/files/upload", "report.pdf", "application/pdf", "PDF");
    ASSERT_EQ(upload.status, 201) << upload.raw;
    EXPECT_EQ(upload.data()["filename"], "report.pdf");
    EXPECT_TRUE(upload.data()["r2Key"].is_string());

    const auto list = api().get("/files?pageSize=100&sort=createdAt&order=desc");
    // The folder was made first yet leads a newest-first list, so folders come before files in any
    // order. Top-level entries omit parentId and folderId.
    ASSERT_EQ(list.data().size(), 2u);
    const json& folderEntry = list.data()[0];
    EXPECT_EQ(folderEntry["id"], docs);
    EXPECT_EQ(folderEntry["name"], "Docs");
    EXPECT_FALSE(folderEntry.contains("filename"));
    EXPECT_FALSE(folderEntry.contains("parentId"));
    const json& fileEntry = list.data()[1];
    EXPECT_EQ(fileEntry["filename"], "report.pdf");
    EXPECT_EQ(fileEntry["mimeType"], "application/pdf");
    EXPECT_EQ(fileEntry["sizeBytes"], 3);
    EXPECT_FALSE(fileEntry.contains("name"));
    EXPECT_FALSE(fileEntry.contains("folderId"));
    EXPECT_TRUE(fileEntry["createdAt"].is_string());
}

TEST_F(Files, SortOrderAndFolders) {
    const std::string docs = folder("docs");
    folder("Archive");
    uploadFile("b.txt", "1");
    uploadFile("A.txt", "2");
    uploadFile("c.txt", "3");
    const std::string inner = uploadFile("inner.txt", "4", docs);
    const std::string sub = folder("sub", docs);

    // Folders always come before files, and each group is sorted on its own. Paging runs over the
    // joined list: sorted by name it is Archive, docs, A.txt, b.txt, c.txt, so page 2 of size 2 is
    // A.txt, b.txt. An empty folderId means the top level, whose default order matches createdAt
    // descending.
    const struct {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"?sort=createdAt&order=desc", {"Archive", "docs", "c.txt", "A.txt", "b.txt"}},
        {"?sort=createdAt&order=asc", {"docs", "Archive", "b.txt", "A.txt", "c.txt"}},
        {"?sort=name&order=asc", {"Archive", "docs", "A.txt", "b.txt", "c.txt"}},
        {"?sort=name&order=desc", {"docs", "Archive", "c.txt", "b.txt", "A.txt"}},
        {"?pageSize=2&page=2&sort=name&order=asc", {"A.txt", "b.txt"}},
        {"?folderId=", {"Archive", "docs", "c.txt", "A.txt", "b.txt"}},
        {"?folderId=" + docs, {"sub", "inner.txt"}},
        {"?folderId=" + sub, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(c.query), c.expected) << c.query;
    }
    // Inside a folder, both the subfolder's parentId and the file's folderId name that folder.
    const auto listing = api().get("/files?folderId=" + docs);
    EXPECT_EQ(listing.data()[0]["parentId"], docs);
    EXPECT_EQ(listing.data()[1]["folderId"], docs);
    EXPECT_EQ(listing.data()[1]["id"], inner);
    // An unknown folder answers 404 whether it is listed, used as a parent or uploaded into; a
    // whitespace-only name is 400.
    EXPECT_EQ(api().get("/files?folderId=unknown").status, 404);
    EXPECT_EQ(api().post("/files/folder", {{"name", "x"}, {"parentId", "unknown"}}).status, 404);
    EXPECT_EQ(
        api().upload("/files/upload", "x", "text/plain", "x", {{"folderId", "unknown"}}).status,
        404);
    EXPECT_EQ(api().post("/files/folder", {{"name", "  "}}).status, 400);
}

TEST_F(Files, DownloadAndDeleteFile) {
    const std::string id = uploadFile("data.csv", "a,b\n1,2\n");
    const auto download = api().get("/files/" + id + "/download");
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.raw, "a,b\n1,2\n");
    // Served as text/plain despite the .csv name, with the filename in Content-Disposition.
    EXPECT_EQ(download.header("Content-Type"), "text/plain");
    EXPECT_NE(download.header("Content-Disposition").find("data.csv"), std::string::npos);

    EXPECT_EQ(api().del("/files/" + id).body, json({{"success", true}}));
    // Deleting the file removes its stored bytes as well.
    EXPECT_EQ(blobCount(), 0u);
    EXPECT_EQ(api().get("/files/" + id + "/download").status, 404);
    EXPECT_EQ(api().del("/files/" + id).status, 404);
}

TEST_F(Files, DeletingAFolderRemovesEverythingInIt) {
    const std::string top = folder("top");
    const std::string middle = folder("middle", top);
    const std::string bottom = folder("bottom", middle);
    uploadFile("1.txt", "1", top);
    const std::string deep = uploadFile("2.txt", "2", bottom);
    const std::string outside = uploadFile("3.txt", "3");
    // A share on the deepest file checks that links go with the files a folder delete removes.
    ASSERT_EQ(api().post("/shares", {{"fileId", deep}}).status, 201);
    ASSERT_EQ(blobCount(), 3u);

    const auto reply = api().del("/files/folder/" + top);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, json({{"success", true}}));
    // Of the three blobs, only the one outside the tree remains, and it is still downloadable.
    EXPECT_EQ(blobCount(), 1u);
    EXPECT_EQ(names(""), std::vector<std::string>{"3.txt"});
    EXPECT_EQ(api().get("/files?folderId=" + bottom).status, 404);
    EXPECT_EQ(api().get("/files/" + deep + "/download").status, 404);
    EXPECT_TRUE(api().get("/shares?page=1").data().empty()) << "the file's link went too";
    EXPECT_EQ(api().del("/files/folder/" + top).status, 404);
    EXPECT_EQ(api().get("/files/" + outside + "/download").raw, "3");
}

}  // namespace
}  // namespace devserver::test
