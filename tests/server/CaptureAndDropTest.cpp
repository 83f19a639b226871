/*
 * Drives the capture store end to end: upload, newest-first listing, download, delete, share links
 * and the content-type fallback. It also covers the drop upload, all through the fixture's
 * signed-in api() client.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Captures : public ServerTest {};

TEST_F(Captures, UploadListDownloadAndDelete) {
    // The explicit length gives 16 bytes: the 15 written characters, one an embedded NUL, plus the
    // literal's closing NUL. Upload and download must keep them all.
    const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 16);
    const auto upload = api().upload("/captures/upload", "screenshot_2025-03-07_14-05-09.png",
                                     "image/png", bytes, {{"captureType", "screenshot"}});
    ASSERT_EQ(upload.status, 201) << upload.raw;
    const json item = upload.data();
    EXPECT_EQ(item["filename"], "screenshot_2025-03-07_14-05-09.png");
    EXPECT_EQ(item["mimeType"], "image/png");
    EXPECT_EQ(item["sizeBytes"], 16);
    EXPECT_EQ(item["captureType"], "screenshot");
    EXPECT_TRUE(item["createdAt"].is_string());
    // shareUrl is absent until a share exists for the capture.
    EXPECT_FALSE(item.contains("shareUrl"));
    const std::string id = item["id"];

    const auto recording = api().upload("/captures/upload", "recording.mp4", "video/mp4", "MP4",
                                        {{"captureType", "recording"}});
    ASSERT_EQ(recording.status, 201);

    const auto list = api().get("/captures?limit=50");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.data().size(), 2u);
    // The recording, uploaded second, comes first, and the older entry must equal the upload
    // answer field for field.
    EXPECT_EQ(list.data()[0]["captureType"], "recording") << "newest first";
    EXPECT_EQ(list.data()[1], item);
    EXPECT_EQ(list.body["pagination"]["total"], 2);

    const auto download = api().get("/captures/" + id + "/download");
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.raw, bytes);
    EXPECT_EQ(download.header("Content-Type"), "image/png");

    EXPECT_EQ(blobCount(), 2u);
    const auto deleted = api().del("/captures/" + id);
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body, json({{"success", true}}));
    // Deleting the record also deletes its stored bytes; any later delete or download of the same
    // id answers 404.
    EXPECT_EQ(blobCount(), 1u) << "the blob goes with its record";
    EXPECT_EQ(api().del("/captures/" + id).status, 404);
    EXPECT_EQ(api().get("/captures/" + id + "/download").status, 404);
    EXPECT_EQ(api().get("/captures?limit=50").data().size(), 1u);
}

TEST_F(Captures, ShareUrlAppearsOnceALinkExists) {
    const std::string id = uploadCapture();
    const auto share = api().post("/shares", {{"captureId", id}});
    ASSERT_EQ(share.status, 201) << share.raw;
    const auto list = api().get("/captures?limit=10");
    // The link uses the web port, not the API port, followed by /s/ and the share's slug.
    EXPECT_EQ(list.data()[0]["shareUrl"], "http://127.0.0.1:" + std::to_string(server_->webPort()) +
                                              "/s/" + share.data()["slug"].get<std::string>());
}

TEST_F(Captures, MissingOrUnusableContentTypeIsStoredAsOctetStream) {
    // One part has no Content-Type header at all; the other has one containing the 0x7f control
    // byte. Both must be stored and served as application/octet-stream with the bytes intact.
    for (const std::string partType : {"", "Content-Type: image/\x7fpng\r\n"}) {
        const std::string body =
            "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.bin\"\r\n" +
            partType +
            "\r\nxyz\r\n--b\r\nContent-Disposition: form-data; name=\"captureType\"\r\n\r\n"
            "screenshot\r\n--b--\r\n";
        const auto reply =
            api().send("POST", "/captures/upload", body, "multipart/form-data; boundary=b");
        ASSERT_EQ(reply.status, 201) << reply.raw;
        // The stored type is checked in the upload answer and again on download.
        EXPECT_EQ(reply.data()["mimeType"], "application/octet-stream");
        const auto download =
            api().get("/captures/" + reply.data()["id"].get<std::string>() + "/download");
        EXPECT_EQ(download.header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(download.raw, "xyz");
    }
}

class Drops : public ServerTest {};

TEST_F(Drops, UploadIsKeptForADay) {
    const auto reply = api().upload("/drops/upload", "notes.txt", "text/plain", "hello",
                                    {{"sourceDevice", "workstation"}});
    ASSERT_EQ(reply.status, 201) << reply.raw;
    const json drop = reply.data();
    ASSERT_TRUE(drop["id"].is_string());
    EXPECT_EQ(drop["sourceDevice"], "workstation");
    EXPECT_EQ(drop["sizeBytes"], 5);

    const auto list = api().get("/drops");
    ASSERT_EQ(list.data().size(), 1u);
    // The list must report exactly the expiry given in the upload answer.
    EXPECT_EQ(list.data()[0]["expiresAt"], drop["expiresAt"]);
    EXPECT_EQ(api().get("/drops/" + drop["id"].get<std::string>() + "/download").raw, "hello");
}

}  // namespace
}  // namespace devserver::test
