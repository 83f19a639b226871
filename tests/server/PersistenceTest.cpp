/*
 * Checks what survives a server restart on the same data folder: records, blobs, share links and
 * issued tokens. It also checks that tokens are not stored as plain text, and that start-up
 * removes expired drops and blob files with no record. execSql edits the SQLite file directly and
 * must only run while the server is stopped.
 */
#include <sqlite3.h>

#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Persistence : public ServerTest {
protected:
    // Edits the database while the server is stopped, as time passing would.
    void execSql(const std::string& sql) {
        // An ASSERT failure here returns from execSql only, not from the calling test.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dataDir() / "quillnest.sqlite3").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(Persistence, RestartKeepsDataAndTokens) {
    const std::string capture = uploadCapture("KEPT");
    api().post("/notes", {{"title", "kept"}, {"content", ""}});
    const std::string slug = api().post("/shares", {{"captureId", capture}}).data()["slug"];
    const std::string other = signIn("b@example.test");

    // The same data folder and start-up arguments are reused, so account A's fixed token must
    // still work afterwards.
    restartServer();

    EXPECT_EQ(api().get("/captures/" + capture + "/download").raw, "KEPT");
    EXPECT_EQ(api().get("/notes").data()[0]["title"], "kept");
    EXPECT_EQ(apiAs(other).get("/auth/me").data()["email"], "b@example.test");
    EXPECT_EQ(web().Get("/s/" + slug)->body, "KEPT");
    // The start-up account and token are taken again without a second account.
    EXPECT_EQ(api().get("/auth/me").status, 200);
}

TEST_F(Persistence, TokensAreStoredHashed) {
    signIn("b@example.test");
    // Stopping first means the database file is read at rest. A's token text must not occur
    // anywhere in its bytes.
    ASSERT_EQ(server_->stop(), 0);
    std::ifstream database(dataDir() / "quillnest.sqlite3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(database)), {});
    EXPECT_EQ(bytes.find(kTokenA), std::string::npos);
    // The server is started again so that TearDown has a running process to stop.
    server_.reset();
    startServer();
}

TEST_F(Persistence, ExpiredDropsAndStrayBlobsArePurged) {
    api().upload("/drops/upload", "old.txt", "text/plain", "old", {{"sourceDevice", "a"}});
    api().upload("/drops/upload", "new.txt", "text/plain", "new", {{"sourceDevice", "a"}});
    ASSERT_EQ(blobCount(), 2u);
    ASSERT_EQ(server_->stop(), 0);
    // Sets old.txt's expiry so that the start-up purge treats that drop as expired.
    execSql("UPDATE drops SET expires_at = 1000 WHERE filename = 'old.txt'");
    // A blob file with no record; start-up must delete it along with old.txt's blob, leaving one.
    std::ofstream(dataDir() / "blobs" / "deadbeef.part") << "half-written";
    server_.reset();
    startServer();

    const auto drops = api().get("/drops");
    ASSERT_EQ(drops.data().size(), 1u);
    EXPECT_EQ(drops.data()[0]["filename"], "new.txt");
    EXPECT_EQ(blobCount(), 1u);
}

}  // namespace
}  // namespace devserver::test
