/*
 * Tests sharing captures and files through public /s/ links. The fixture helpers create a share
 * through the API, open its slug on the web port, find a share in the list by id, and make a web
 * client whose connections come from a chosen loopback address. The tests cover the share's stored
 * fields, target and input validation, list paging, serving and download counting, and the states
 * that stop a link serving. They also cover password links and the per-link, per-address limit on
 * wrong passwords.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Shares : public ServerTest {
protected:
    // Expects 201 and returns the new share's data, holding at least id and slug.
    json share(json body) {
        const auto reply = api().post("/shares", body);
        EXPECT_EQ(reply.status, 201) << reply.raw;
        return reply.data();
    }
    httplib::Result open(const json& link) {
        return web().Get("/s/" + link["slug"].get<std::string>());
    }
    // A web client whose connections come from another loopback address.
    httplib::Client webFrom(const char* address) {
        // The socket is bound to the given local address before connecting, so the server sees
        // that peer address. A failed bind fails the test.
        auto client = web();
        client.set_socket_options([address](socket_t sock) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, address, &local.sin_addr);
            EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        });
        return client;
    }
    // Searches a single page of up to 100 shares, so a test must not hold more shares than that
    // when it calls this. When the id is absent it records a failure and returns null JSON.
    json listed(const std::string& id) {
        const auto reply = api().get("/shares?page=1&pageSize=100");
        for (const auto& item : reply.data()) {
            if (item["id"] == id) {
                return item;
            }
        }
        ADD_FAILURE() << "share " << id << " not listed";
        return {};
    }
};

TEST_F(Shares, CreateListToggleAndDelete) {
    const std::string capture = uploadCapture();
    const json created = share({{"captureId", capture}});
    ASSERT_TRUE(created["id"].is_string());
    ASSERT_TRUE(created["slug"].is_string());

    // A fresh share has no password, no downloads and is active. Optional fields that were not set
    // are left out of the item entirely.
    json item = listed(created["id"]);
    EXPECT_EQ(item["captureId"], capture);
    EXPECT_EQ(item["slug"], created["slug"]);
    EXPECT_EQ(item["hasPassword"], false);
    EXPECT_EQ(item["downloadCount"], 0);
    EXPECT_EQ(item["isActive"], true);
    EXPECT_FALSE(item.contains("fileId"));
    EXPECT_FALSE(item.contains("expiresAt"));
    EXPECT_FALSE(item.contains("maxDownloads"));
    EXPECT_TRUE(item["createdAt"].is_string());
    EXPECT_TRUE(item["updatedAt"].is_string());

    const auto toggled =
        api().put("/shares/" + created["id"].get<std::string>(), {{"isActive", false}});
    EXPECT_EQ(toggled.body, json({{"success", true}, {"data", {{"updated", true}}}}));
    EXPECT_EQ(listed(created["id"])["isActive"], false);
    // An update with no known field is rejected with 400.
    EXPECT_EQ(api().put("/shares/" + created["id"].get<std::string>(), json::object()).status, 400);

    EXPECT_EQ(api().del("/shares/" + created["id"].get<std::string>()).body,
              json({{"success", true}}));
    EXPECT_TRUE(api().get("/shares?page=1").data().empty());
    EXPECT_EQ(api().del("/shares/" + created["id"].get<std::string>()).status, 404);
}

TEST_F(Shares, CreationChecksItsTarget) {
    const std::string capture = uploadCapture();
    // The share must name exactly one target. An empty body or both targets give 400, while an
    // unknown id gives 404.
    EXPECT_EQ(api().post("/shares", json::object()).status, 400);
    EXPECT_EQ(api().post("/shares", {{"captureId", capture}, {"fileId", "x"}}).status, 400);
    EXPECT_EQ(api().post("/shares", {{"captureId", "missing"}}).status, 404);
    EXPECT_EQ(api().post("/shares", {{"fileId", "missing"}}).status, 404);
    EXPECT_EQ(api().post("/shares", {{"captureId", capture}, {"expiresAt", "tomorrow"}}).status,
              400);
    // maxDownloads of 0 and an empty password are both invalid rather than meaning "none".
    EXPECT_EQ(api().post("/shares", {{"captureId", capture}, {"maxDownloads", 0}}).status, 400);
    EXPECT_EQ(api().post("/shares", {{"captureId", capture}, {"password", ""}}).status, 400);
    // Offsets and fractions are accepted and normalised to the client's form.
    const json link =
        share({{"captureId", capture}, {"expiresAt", "2040-01-02T03:04:05.250+02:00"}});
    // The +02:00 offset is subtracted (03:04:05 becomes 01:04:05 UTC), and the .250 fraction is
    // dropped.
    EXPECT_EQ(listed(link["id"])["expiresAt"], "2040-01-02T01:04:05Z");
}

TEST_F(Shares, ListPagesDefaultToAHundred) {
    const std::string capture = uploadCapture();
    // 103 shares at the default page size of 100 gives two pages of 100 and 3, and page 3 is
    // empty.
    for (int i = 0; i < 103; ++i) {
        share({{"captureId", capture}});
    }
    const auto first = api().get("/shares?page=1");
    EXPECT_EQ(first.data().size(), 100u);
    EXPECT_EQ(first.body["pagination"],
              json({{"page", 1}, {"pageSize", 100}, {"total", 103}, {"totalPages", 2}}));
    const auto second = api().get("/shares?page=2&pageSize=100");
    EXPECT_EQ(second.data().size(), 3u);
    EXPECT_TRUE(api().get("/shares?page=3").data().empty());
}

TEST_F(Shares, PublicLinkServesAndCountsWhileActive) {
    const std::string capture = uploadCapture("IMAGE-BYTES");
    const json link = share({{"captureId", capture}});
    // Each GET serves the bytes and adds one to downloadCount.
    for (int i = 0; i < 2; ++i) {
        const auto page = open(link);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->body, "IMAGE-BYTES");
        EXPECT_EQ(page->get_header_value("Content-Type"), "image/png");
        // Captures are served inline, while the file share below is served as an attachment with
        // nosniff.
        EXPECT_EQ(page->get_header_value("Content-Disposition").rfind("inline;", 0), 0u);
    }
    EXPECT_EQ(web().Head("/s/" + link["slug"].get<std::string>())->status, 200);
    EXPECT_EQ(listed(link["id"])["downloadCount"], 2) << "HEAD does not count";

    const std::string file = uploadFile("notes.txt", "TEXT");
    const auto fileLink = open(share({{"fileId", file}}));
    EXPECT_EQ(fileLink->body, "TEXT");
    EXPECT_EQ(fileLink->get_header_value("Content-Disposition").rfind("attachment;", 0), 0u);
    EXPECT_EQ(fileLink->get_header_value("X-Content-Type-Options"), "nosniff");

    EXPECT_EQ(web().Get("/s/unknown-slug")->status, 404);
}

TEST_F(Shares, InactiveExpiredAndExhaustedLinksServeNothing) {
    const std::string capture = uploadCapture();
    const json inactive = share({{"captureId", capture}});
    api().put("/shares/" + inactive["id"].get<std::string>(), {{"isActive", false}});
    // A past expiry answers 410, while an inactive link answers 404 like an unknown slug.
    const json expired = share({{"captureId", capture}, {"expiresAt", "2001-01-01T00:00:00Z"}});
    const json limited = share({{"captureId", capture}, {"maxDownloads", 2}});
    const json future = share({{"captureId", capture}, {"expiresAt", "2999-01-01T00:00:00Z"}});

    EXPECT_EQ(open(inactive)->status, 404);
    EXPECT_EQ(open(expired)->status, 410);
    EXPECT_EQ(open(future)->status, 200);
    EXPECT_EQ(open(limited)->status, 200);
    EXPECT_EQ(open(limited)->status, 200);
    // The third open of a two-download link answers 410 naming the limit. The refused open does
    // not raise the count above 2.
    const auto exhausted = open(limited);
    EXPECT_EQ(exhausted->status, 410);
    EXPECT_NE(exhausted->body.find("download limit"), std::string::npos);
    EXPECT_EQ(listed(limited["id"])["downloadCount"], 2);

    // Reactivating serves again. Deleting the capture then removes its shares, so the slug becomes
    // unknown.
    api().put("/shares/" + inactive["id"].get<std::string>(), {{"isActive", true}});
    EXPECT_EQ(open(inactive)->status, 200);
    api().del("/captures/" + capture);
    EXPECT_EQ(open(inactive)->status, 404) << "a deleted capture takes its links along";
}

TEST_F(Shares, PasswordProtectedLinkAsksFirst) {
    const json link = share({{"captureId", uploadCapture("SECRET")}, {"password", "open sesame"}});
    EXPECT_EQ(listed(link["id"])["hasPassword"], true);
    const std::string path = "/s/" + link["slug"].get<std::string>();

    // A GET on a password link serves only the form, never the content.
    const auto form = web().Get(path);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("type=\"password\""), std::string::npos);
    EXPECT_EQ(form->body.find("SECRET"), std::string::npos);

    // A wrong password answers 403 and leaves downloadCount at 0. Only the right password serves
    // the bytes and counts.
    const auto wrong = web().Post(path, httplib::Params{{"password", "guess"}});
    EXPECT_EQ(wrong->status, 403);
    EXPECT_EQ(wrong->body.find("SECRET"), std::string::npos);
    EXPECT_EQ(listed(link["id"])["downloadCount"], 0);

    const auto right = web().Post(path, httplib::Params{{"password", "open sesame"}});
    EXPECT_EQ(right->status, 200);
    EXPECT_EQ(right->body, "SECRET");
    EXPECT_EQ(listed(link["id"])["downloadCount"], 1);
}

TEST_F(Shares, WrongPasswordsAreLimitedPerLinkAndAddress) {
    const std::string capture = uploadCapture("SECRET");
    const json guessed = share({{"captureId", capture}, {"password", "right"}});
    const json other = share({{"captureId", capture}, {"password", "right"}});
    // The client is taken by value, so each call can use a fresh web() or webFrom() client.
    const auto answer = [](httplib::Client client, const json& link, const std::string& password) {
        return client.Post("/s/" + link["slug"].get<std::string>(),
                           httplib::Params{{"password", password}});
    };

    // After five wrong answers from one address, even the right password is refused with 429.
    // Retry-After lies between 1 and 900 seconds, and the reply is an HTML page without the
    // content.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(answer(web(), guessed, "wrong")->status, 403);
    }
    const auto limited = answer(web(), guessed, "right");
    EXPECT_EQ(limited->status, 429);
    const auto retryAfter = limited->get_header_value<std::uint64_t>("Retry-After");
    EXPECT_GT(retryAfter, 0u);
    EXPECT_LE(retryAfter, 15u * 60u);
    EXPECT_EQ(limited->get_header_value("Content-Type").rfind("text/html", 0), 0u);
    EXPECT_EQ(limited->body.find("SECRET"), std::string::npos);

    // Right answers do not count towards the limit, and other links are not held up.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(answer(web(), other, "right")->body, "SECRET");
    }
    // From another address the blocked link still serves. Its downloadCount is 1 because the 429
    // reply was not counted.
    EXPECT_EQ(answer(webFrom("127.0.0.2"), guessed, "right")->body, "SECRET");
    EXPECT_EQ(listed(guessed["id"])["downloadCount"], 1);
}

}  // namespace
}  // namespace devserver::test
