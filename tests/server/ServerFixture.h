#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "DevServerProcess.h"

namespace devserver::test {

using nlohmann::json;

struct Reply {
    int status = 0;
    std::string raw;
    json body;  // null when the body is not JSON
    httplib::Headers headers;

    std::string header(const std::string& name) const;
    // The envelope's "data", failing the test when it is missing. A temporary answer hands
    // out a copy, so `for (x : api().get(...).data())` never reads freed memory.
    const json& data() const&;
    json data() &&;
};

// A signed-in (or anonymous, with an empty token) client of the JSON API.
class Api {
public:
    Api(int port, std::string token) : port_(port), token_(std::move(token)) {}

    Reply get(const std::string& path) const;
    Reply post(const std::string& path, const json& body) const;
    Reply put(const std::string& path, const json& body) const;
    Reply del(const std::string& path) const;
    Reply upload(const std::string& path, const std::string& filename, const std::string& mimeType,
                 const std::string& bytes,
                 const std::map<std::string, std::string>& fields = {}) const;
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               const std::string& contentType) const;

private:
    httplib::Headers headers() const;
    int port_;
    std::string token_;
};

Reply toReply(const httplib::Result& result);

// A fresh server per test with one account ("a@example.test", token kTokenA).
class ServerTest : public ::testing::Test {
protected:
    static constexpr const char* kEmailA = "a@example.test";
    static constexpr const char* kTokenA = "token-of-a";

    void SetUp() override;
    void TearDown() override;

    void startServer(std::vector<std::string> extraArgs = {});
    // Stops the server (expecting a clean exit) and starts it again on the same data.
    void restartServer();

    Api api() const { return Api(server_->apiPort(), kTokenA); }
    Api apiAs(const std::string& token) const { return Api(server_->apiPort(), token); }
    // Signs in through the web app's form and returns the token from the redirect.
    std::string signIn(const std::string& email) const;
    httplib::Client web() const;

    std::filesystem::path dataDir() const { return temp_.path() / "data"; }
    std::size_t blobCount() const;

    // Upload helpers answering the new record's id.
    std::string uploadCapture(const std::string& bytes = "PNG-BYTES") const;
    std::string uploadFile(const std::string& filename, const std::string& bytes,
                           const std::string& folderId = "") const;

    TempDir temp_;
    std::unique_ptr<DevServerProcess> server_;
    std::vector<std::string> extraArgs_;
};

}  // namespace devserver::test
