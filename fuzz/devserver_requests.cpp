// The development server's API and web app, in-process: each input becomes one HTTP request that
// httplib's own request handling parses and routes, with no socket. The first byte picks the
// server, the method and the body's type; up to the first line break comes the path with its
// query string, the rest is the body. An answer of 500 means a handler let bad input through to
// where it failed unchecked, which is a fault like a crash.

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Accounts.h"
#include "Api.h"
#include "BlobStore.h"
#include "Database.h"
#include "WebApp.h"

namespace devserver {
namespace {

constexpr std::string_view kToken = "fuzz-session-token";
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Records pile up as inputs create them; a fresh store now and then keeps lists short and the
// run fast.
constexpr int kRequestsPerStore = 5000;

// httplib::Server with its request handling reachable from a buffer instead of a socket.
class InProcessServer : public httplib::Server {
public:
    int handle(const std::string& request) {
        httplib::detail::BufferStream stream;
        stream.write(request.data(), request.size());
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        const std::string& answer = stream.get_buffer();
        // "HTTP/1.1 200 OK" follows the request in the same buffer.
        const std::size_t status = answer.find("HTTP/1.1 ", request.size());
        return status == std::string::npos ? 0 : std::atoi(answer.c_str() + status + 9);
    }
};

class Store {
public:
    explicit Store(const std::filesystem::path& dir)
        : db_(dir / "quillnest.sqlite3"),
          blobs_(dir / "blobs"),
          accounts_(db_),
          context_{db_, blobs_, accounts_, "http://127.0.0.1:5173"} {
        accounts_.addSession(accounts_.findOrCreate("fuzz@example.com"), kToken);
        api_.set_payload_max_length(kMaxBodyBytes);
        installApiErrorHandlers(api_, kMaxBodyBytes);
        ApiRouter router(api_, context_);
        registerAuthRoutes(router, context_);
        registerCaptureRoutes(router, context_);
        registerClipboardRoutes(router, context_);
        registerFileRoutes(router, context_);
        registerDropRoutes(router, context_);
        registerNoteRoutes(router, context_);
        registerTemplateRoutes(router, context_);
        registerShareRoutes(router, context_);
        registerWebApp(web_, context_);
    }

    InProcessServer& api() { return api_; }
    InProcessServer& web() { return web_; }

private:
    Database db_;
    BlobStore blobs_;
    Accounts accounts_;
    ApiContext context_;
    InProcessServer api_;
    InProcessServer web_;
};

std::filesystem::path g_root;
std::unique_ptr<Store> g_store;
int g_requests = 0;

void removeRoot() {
    g_store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

Store& store() {
    if (g_root.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "devserver-fuzz-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_root = pattern;
        std::atexit(removeRoot);
    }
    if (!g_store || ++g_requests % kRequestsPerStore == 0) {
        g_store.reset();
        const std::filesystem::path dir = g_root / "store";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        g_store = std::make_unique<Store>(dir);
    }
    return *g_store;
}

constexpr const char* kMethods[] = {"GET", "POST", "PUT", "DELETE"};
constexpr const char* kContentTypes[] = {
    "application/json",
    "application/x-www-form-urlencoded",
    "multipart/form-data; boundary=fuzzboundary",
    nullptr,
};

}  // namespace
}  // namespace devserver

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace devserver;
    if (size == 0) {
        return 0;
    }
    const unsigned choice = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view target = rest.substr(0, lineEnd);
    const std::string_view body =
        lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
    // The request line and headers are ours: the fuzzed parts are the target and the body.
    if (target.find_first_of("\r\n ") != std::string_view::npos) {
        return 0;
    }

    const bool web = (choice & 4) != 0;
    const char* contentType = kContentTypes[(choice >> 3) % std::size(kContentTypes)];
    std::string request = std::string(kMethods[choice % 4]) + " " +
                          (target.starts_with('/') ? "" : "/") + std::string(target) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!web) {
        request += "Authorization: Bearer " + std::string(kToken) + "\r\n";
    }
    if (contentType) {
        request += std::string("Content-Type: ") + contentType + "\r\n";
    }
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;

    Store& servers = store();
    const int status = (web ? servers.web() : servers.api()).handle(request);
    if (status == 500) {
        std::fprintf(stderr, "the server answered 500 to:\n%s\n", request.c_str());
        std::abort();
    }
    return 0;
}
