/*
 * Checks that the development server refuses requests without a valid token and wraps every error
 * in one envelope. It also covers body and list-parameter validation, the upload limit, the choice
 * of gzip over brotli and the command line, including busy ports and quick restarts. Fixture tests
 * go through api(), while the command-line tests start their own processes with runDevServer and
 * DevServerProcess.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class AuthAndErrors : public ServerTest {};

// The envelope must carry the given status and a success that is explicitly false; a missing field
// defaults to true and fails. It also needs an error.code equal to code and a non-empty
// error.message. The raw answer is printed on failure.
void expectError(const Reply& reply, int status, const std::string& code) {
    EXPECT_EQ(reply.status, status) << reply.raw;
    ASSERT_TRUE(reply.body.is_object()) << reply.raw;
    EXPECT_EQ(reply.body.value("success", true), false);
    EXPECT_EQ(reply.body["error"].value("code", ""), code) << reply.raw;
    EXPECT_FALSE(reply.body["error"].value("message", "").empty());
}

TEST_F(AuthAndErrors, SessionCheckAnswersTheAccountOfTheToken) {
    // The fixture's default client is expected to be signed in as the kEmailA account.
    const auto reply = api().get("/auth/me");
    ASSERT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body["success"], true);
    EXPECT_EQ(reply.data()["email"], kEmailA);
    EXPECT_TRUE(reply.data()["id"].is_string());
    EXPECT_TRUE(reply.data()["plan"].is_string());
}

TEST_F(AuthAndErrors, EveryEndpointRefusesMissingAndUnknownTokens) {
    const struct {
        const char* method;
        const char* path;
    } endpoints[] = {
        {"GET", "/auth/me"},
        {"GET", "/captures?limit=5"},
        {"POST", "/captures/upload"},
        {"DELETE", "/captures/x"},
        {"GET", "/captures/x/download"},
        {"GET", "/clipboard"},
        {"POST", "/clipboard"},
        {"PUT", "/clipboard/x"},
        {"DELETE", "/clipboard"},
        {"DELETE", "/clipboard/x"},
        {"GET", "/files"},
        {"POST", "/files/folder"},
        {"POST", "/files/upload"},
        {"DELETE", "/files/x"},
        {"DELETE", "/files/folder/x"},
        {"GET", "/files/x/download"},
        {"POST", "/drops/upload"},
        {"GET", "/notes"},
        {"POST", "/notes"},
        {"PUT", "/notes/x"},
        {"DELETE", "/notes/x"},
        {"GET", "/templates"},
        {"POST", "/templates"},
        {"PUT", "/templates/x"},
        {"DELETE", "/templates/x"},
        {"GET", "/templates/expand/k"},
        {"GET", "/shares?page=1"},
        {"POST", "/shares"},
        {"PUT", "/shares/x"},
        {"DELETE", "/shares/x"},
    };
    for (const auto& endpoint : endpoints) {
        // Each endpoint is tried with an empty token and an unknown one. Ids such as x do not
        // exist, so a 401 instead of a 404 or 400 shows the token is checked before the body,
        // parameters or lookups.
        for (const std::string token : {"", "not-a-token"}) {
            SCOPED_TRACE(std::string(endpoint.method) + " " + endpoint.path + " token=" + token);
            // Every method gets the same {} JSON body, GET and DELETE included.
            const auto reply =
                apiAs(token).send(endpoint.method, endpoint.path, "{}", "application/json");
            expectError(reply, 401, "unauthorized");
        }
    }
}

TEST_F(AuthAndErrors, BadRequestsAnswerAnErrorEnvelope) {
    expectError(api().get("/no/such/endpoint"), 404, "not_found");
    // Truncated JSON and a JSON array are both invalid_json, so the body must parse and be an
    // object.
    expectError(api().send("POST", "/notes", "{\"title\": ", "application/json"), 400,
                "invalid_json");
    expectError(api().send("POST", "/notes", "[1, 2]", "application/json"), 400, "invalid_json");
    // Bodies that parse but have a wrong field type, a missing content or an unknown entryType are
    // bad_request instead.
    expectError(api().post("/notes", {{"title", 5}}), 400, "bad_request");
    expectError(api().post("/clipboard", {{"entryType", "text"}}), 400, "bad_request");
    expectError(api().post("/clipboard", {{"content", "x"}, {"entryType", "video"}}), 400,
                "bad_request");
    expectError(api().put("/clipboard/x", {{"pinned", 1}}), 400, "bad_request");
    // A multipart body whose boundary never closes.
    const auto broken = api().send("POST", "/captures/upload",
                                   "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nxx",
                                   "multipart/form-data; boundary=b");
    expectError(broken, 400, "bad_request");
    expectError(api().send("POST", "/captures/upload", "{}", "application/json"), 400,
                "bad_request");
    // An upload without captureType, then one with an empty filename, are refused although their
    // file parts are well formed.
    expectError(api().upload("/captures/upload", "a.png", "image/png", "x"), 400, "bad_request");
    expectError(
        api().upload("/captures/upload", "", "image/png", "x", {{"captureType", "screenshot"}}),
        400, "bad_request");
}

TEST_F(AuthAndErrors, ListParametersAreChecked) {
    // Page must be at least 1, pageSize a non-negative number, limit above zero and pinned a
    // boolean; entryType, sort and order must be known values. Each query breaks one of these
    // rules.
    for (const char* query :
         {"/notes?page=0", "/notes?pageSize=-1", "/notes?pageSize=abc", "/captures?limit=0",
          "/clipboard?pinned=yes", "/clipboard?entryType=video", "/files?sort=size",
          "/files?order=up"}) {
        SCOPED_TRACE(query);
        expectError(api().get(query), 400, "bad_request");
    }
}

TEST_F(AuthAndErrors, OversizedUploadIsRefusedWith413) {
    // Restarts the fixture's server with a 4096-byte limit; the 8192-byte file is twice that.
    startServer({"--max-upload-bytes", "4096"});
    const auto reply = api().upload("/captures/upload", "big.png", "image/png",
                                    std::string(8192, 'x'), {{"captureType", "screenshot"}});
    expectError(reply, 413, "payload_too_large");
    EXPECT_EQ(reply.body["error"].value("limitBytes", 0), 4096) << reply.raw;
    // The refused upload leaves no blob behind, and the following small upload still succeeds, so
    // a refusal does not wedge the server.
    EXPECT_EQ(blobCount(), 0u);
    EXPECT_EQ(api()
                  .upload("/captures/upload", "small.png", "image/png", std::string(100, 'x'),
                          {{"captureType", "screenshot"}})
                  .status,
              201);
}

// Brotli as cpp-httplib does it (its highest quality) takes about 40 ms per list answer.
TEST_F(AuthAndErrors, AnswersAreCompressedWithGzipNeverBrotli) {
    const struct {
        std::string accepted;
        std::string encoding;
    } cases[] = {{"gzip, deflate, br", "gzip"}, {"br", ""}, {"gzip", "gzip"}, {"", ""}};
    const std::string expected = api().get("/auth/me").raw;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accepted);
        // A fresh raw httplib client per case sends only the headers set here; each body must
        // still equal the /auth/me answer fetched through api().
        httplib::Client cli("127.0.0.1", server_->apiPort());
        httplib::Headers headers{{"Authorization", std::string("Bearer ") + kTokenA}};
        if (!c.accepted.empty()) {
            headers.emplace("Accept-Encoding", c.accepted);
        }
        const auto result = cli.Get("/auth/me", headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Encoding"), c.encoding);
        EXPECT_EQ(result->body, expected);
    }
}

TEST(DevServerCommandLine, HelpAndBadArguments) {
    const auto help = runDevServer({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--api-port"), std::string::npos);
    EXPECT_NE(help.output.find("--max-upload-bytes"), std::string::npos);

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--bogus"},
                                               {"--api-port"},
                                               {"--api-port", "70000"},
                                               {"--user", "a@b.c"},
                                               {"--user", "not-an-address", "--token", "t"},
                                               {"--max-upload-bytes", "0"}}) {
        const auto run = runDevServer(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_NE(run.output.find("Usage:"), std::string::npos);
    }
}

TEST(DevServerCommandLine, BusyPortIsReportedAndExitsNonZero) {
    TempDir temp;
    DevServerProcess first(temp.path() / "one", {});
    // Only the API port collides, since the web port is OS-picked and the data folder is separate.
    // The failure must therefore come from the busy API port, with exit status 1.
    const auto second = runDevServer({"--api-port", std::to_string(first.apiPort()), "--web-port",
                                      "0", "--data", (temp.path() / "two").string()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.output.find("cannot listen"), std::string::npos) << second.output;
    // The first server is unaffected and still exits cleanly.
    EXPECT_EQ(first.stop(), 0);
}

TEST(DevServerCommandLine, RestartsAtOnceOnThePortsOfAStopWithClientsConnected) {
    TempDir temp;
    DevServerProcess first(temp.path() / "data", {});
    const int apiPort = first.apiPort();
    const int webPort = first.webPort();
    // Clients that keep their connections through the stop leave the server's ends lingering.
    httplib::Client apiClient("127.0.0.1", apiPort);
    httplib::Client webClient("127.0.0.1", webPort);
    // Each client fetches / once with keep-alive, needing only some answer. The clients stay in
    // scope, so their connections are still open when the first server stops.
    for (auto* client : {&apiClient, &webClient}) {
        client->set_keep_alive(true);
        ASSERT_TRUE(client->Get("/"));
    }
    ASSERT_EQ(first.stop(), 0);

    // Reuses the same data folder and the exact ports of the first run. The new process must bind
    // them at once and answer, here with a 401 to an empty token.
    DevServerProcess second(temp.path() / "data", {"--api-port", std::to_string(apiPort),
                                                   "--web-port", std::to_string(webPort)});
    EXPECT_EQ(second.apiPort(), apiPort);
    EXPECT_EQ(second.webPort(), webPort);
    EXPECT_EQ(Api(apiPort, "").get("/auth/me").status, 401);
    EXPECT_EQ(second.stop(), 0);
}

}  // namespace
}  // namespace devserver::test
