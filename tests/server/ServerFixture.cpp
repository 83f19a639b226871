/*
 * Implements the test harness: a client wrapper for the JSON API and a fixture that runs a real
 * server process per test. Api builds a fresh HTTP client per request and adds a Bearer header
 * when it has a token. toReply turns each result into a Reply whose body is JSON or null.
 * ServerTest starts the process with account A's email and token, and its helpers (signIn,
 * uploads, blobCount) work on that process and its data folder.
 */
#include "ServerFixture.h"

#include <regex>

namespace devserver::test {

namespace {

constexpr time_t kClientTimeoutSeconds = 30;

// A new client per request, so no connection is reused between calls.
httplib::Client client(int port) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(kClientTimeoutSeconds, 0);
    cli.set_write_timeout(kClientTimeoutSeconds, 0);
    return cli;
}

}  // namespace

std::string Reply::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

// A temporary reply returns a copy of its data, so the reference from the const& overload never
// outlives the reply.
json Reply::data() && {
    return static_cast<const Reply&>(*this).data();
}

const json& Reply::data() const& {
    // The null JSON returned after a non-fatal failure lets the test carry on, with indexing and
    // emptiness checks on the missing data.
    static const json missing;
    if (!body.is_object() || !body.contains("data")) {
        ADD_FAILURE() << "no data in answer " << status << ": " << raw;
        return missing;
    }
    return body["data"];
}

// A transport failure yields status 0, an empty raw body and a null body. A body that is not JSON
// is parsed without exceptions, and the discarded value is replaced by null.
Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) {
        ADD_FAILURE() << "request failed: " << httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    reply.body = json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded()) {
        reply.body = nullptr;
    }
    return reply;
}

httplib::Headers Api::headers() const {
    // An empty token sends no Authorization header, giving an anonymous client.
    if (token_.empty()) {
        return {};
    }
    return {{"Authorization", "Bearer " + token_}};
}

Reply Api::get(const std::string& path) const {
    return toReply(client(port_).Get(path, headers()));
}

Reply Api::post(const std::string& path, const json& body) const {
    return send("POST", path, body.dump(), "application/json");
}

Reply Api::put(const std::string& path, const json& body) const {
    return send("PUT", path, body.dump(), "application/json");
}

Reply Api::del(const std::string& path) const {
    return toReply(client(port_).Delete(path, headers()));
}

// Any method other than POST, PUT or DELETE is sent as a GET, and the body and content type are
// dropped.
Reply Api::send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& contentType) const {
    auto cli = client(port_);
    if (method == "POST") {
        return toReply(cli.Post(path, headers(), body, contentType));
    }
    if (method == "PUT") {
        return toReply(cli.Put(path, headers(), body, contentType));
    }
    if (method == "DELETE") {
        return toReply(cli.Delete(path, headers(), body, contentType));
    }
    return toReply(cli.Get(path, headers()));
}

Reply Api::upload(const std::string& path, const std::string& filename, const std::string& mimeType,
                  const std::string& bytes,
                  const std::map<std::string, std::string>& fields) const {
    // The file goes in a part named "file". Extra fields are plain parts with no filename or
    // content type.
    httplib::MultipartFormDataItems items = {{"file", bytes, filename, mimeType}};
    for (const auto& [name, value] : fields) {
        items.push_back({name, value, "", ""});
    }
    return toReply(client(port_).Post(path, headers(), items));
}

void ServerTest::SetUp() {
    startServer();
}

void ServerTest::TearDown() {
    if (server_) {
        EXPECT_EQ(server_->stop(), 0) << server_->log();
    }
}

// Account A's email and token always come first. The extra arguments are kept so restartServer
// repeats them, and a running server is stopped before a new process opens the same data folder.
void ServerTest::startServer(std::vector<std::string> extraArgs) {
    extraArgs_ = std::move(extraArgs);
    std::vector<std::string> args = {"--user", kEmailA, "--token", kTokenA};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    if (server_) {
        ASSERT_EQ(server_->stop(), 0);
    }
    server_ = std::make_unique<DevServerProcess>(dataDir(), args);
}

void ServerTest::restartServer() {
    // The server is reset before restarting, so startServer's own stop is skipped.
    ASSERT_EQ(server_->stop(), 0) << server_->log();
    server_.reset();
    startServer(extraArgs_);
}

httplib::Client ServerTest::web() const {
    return client(server_->webPort());
}

std::string ServerTest::signIn(const std::string& email) const {
    // The callback is fixed and has no query. The regex must then match the whole Location with
    // only word characters in the token, so any extra part fails the sign-in.
    const auto result = web().Post(
        "/login", httplib::Params{{"email", email}, {"callbackURL", "quillnest://auth/callback"}});
    if (!result || result->status != 303) {
        ADD_FAILURE() << "sign-in failed";
        return {};
    }
    std::smatch match;
    const std::string location = result->get_header_value("Location");
    if (!std::regex_match(location, match,
                          std::regex(R"(quillnest://auth/callback\?token=(\w+))"))) {
        ADD_FAILURE() << "unexpected redirect " << location;
        return {};
    }
    return match[1].str();
}

// Counts every entry in the blob folder, leftover .part files included.
std::size_t ServerTest::blobCount() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(dataDir() / "blobs")) {
        ++count;
    }
    return count;
}

std::string ServerTest::uploadCapture(const std::string& bytes) const {
    const auto reply = api().upload("/captures/upload", "shot.png", "image/png", bytes,
                                    {{"captureType", "screenshot"}});
    EXPECT_EQ(reply.status, 201) << reply.raw;
    // An empty id is returned when the upload failed and data holds no id.
    return reply.data().value("id", "");
}

std::string ServerTest::uploadFile(const std::string& filename, const std::string& bytes,
                                   const std::string& folderId) const {
    std::map<std::string, std::string> fields;
    if (!folderId.empty()) {
        fields["folderId"] = folderId;
    }
    const auto reply = api().upload("/files/upload", filename, "text/plain", bytes, fields);
    EXPECT_EQ(reply.status, 201) << reply.raw;
    return reply.data().value("id", "");
}

}  // namespace devserver::test
