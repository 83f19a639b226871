#include "DevServer.h"

#include <sys/socket.h>

#include <chrono>
#include <iostream>
#include <set>
#include <stdexcept>

#include "WebApp.h"

namespace devserver {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr std::size_t kWebFormMaxBytes = 64 * 1024;
constexpr auto kPurgeInterval = std::chrono::minutes(1);

// A folder we create holds tokens' hashes and the user's files: owner only. An existing
// folder keeps the permissions its owner gave it.
std::filesystem::path prepareDataDir(const std::filesystem::path& dir) {
    if (std::filesystem::create_directories(dir)) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    return dir;
}

std::set<std::string> referencedBlobs(Database& db) {
    const auto names = db.transaction([&] {
        return db.texts(
            "SELECT blob FROM captures UNION ALL SELECT blob FROM files "
            "UNION ALL SELECT blob FROM drops");
    });
    return {names.begin(), names.end()};
}

// SO_REUSEADDR alone: a port another socket listens on stays refused (cpp-httplib's default,
// SO_REUSEPORT, would share it), while the connections of a stopped run, which linger for up
// to a minute and carry the listener's flag, do not hold up a restart.
void reuseAddressOnly(socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Share slugs are capabilities: the log shows that a link was used, not which.
std::string loggedPath(const std::string& path) {
    return path.starts_with("/s/") ? "/s/..." : path;
}

void logRequests(httplib::Server& server, const char* name) {
    server.set_logger([name](const httplib::Request& req, const httplib::Response& res) {
        std::cerr << name << ' ' << req.method << ' ' << loggedPath(req.path) << ' ' << res.status
                  << '\n';
    });
}

// cpp-httplib compresses for a client that accepts brotli at brotli's highest quality, meant for
// files compressed once: about 40 ms for a page of 100 share links, which is sent in about 1 ms
// otherwise. A service compresses its answers as they are made at a fast level, as gzip here does.
void preferGzip(httplib::Server& server) {
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The request is the server's own, not a constant: only the handler's view of it is.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        const auto accepted = headers.find("Accept-Encoding");
        if (accepted != headers.end() && accepted->second.find("br") != std::string::npos) {
            const bool gzip = accepted->second.find("gzip") != std::string::npos;
            headers.erase(accepted);
            if (gzip) {
                headers.emplace("Accept-Encoding", "gzip");
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

}  // namespace

DevServer::DevServer(const Options& options)
    : options_(options),
      db_(prepareDataDir(options.dataDir) / "quillnest.sqlite3"),
      blobs_(options.dataDir / "blobs"),
      accounts_(db_) {}

DevServer::~DevServer() {
    stop();
}

void DevServer::bind(httplib::Server& server, int requestedPort, int& boundPort, const char* what) {
    server.set_socket_options(reuseAddressOnly);
    // Before the listening socket is made: the connections it accepts inherit the option, and a
    // later call reaches no socket. Without it the body of an answer on a kept-alive connection
    // waits for the client's delayed ACK of the separately written header (about 40 ms).
    server.set_tcp_nodelay(true);
    preferGzip(server);
    if (requestedPort == 0) {
        boundPort = server.bind_to_any_port(kHost);
    } else {
        boundPort = server.bind_to_port(kHost, requestedPort) ? requestedPort : -1;
    }
    if (boundPort <= 0) {
        throw std::runtime_error(std::string("cannot listen for the ") + what + " on " + kHost +
                                 ":" + std::to_string(requestedPort) +
                                 " (is another server running there?)");
    }
}

void DevServer::start() {
    if (options_.userEmail) {
        accounts_.addSession(accounts_.findOrCreate(*options_.userEmail), *options_.userToken);
    }

    bind(api_, options_.apiPort, apiPort_, "API");
    bind(web_, options_.webPort, webPort_, "web app");
    context_ = std::make_unique<ApiContext>(ApiContext{
        db_, blobs_, accounts_, std::string("http://") + kHost + ":" + std::to_string(webPort_)});

    purgeExpiredDrops(*context_);
    blobs_.removeUnreferenced(referencedBlobs(db_));

    // An idle keep-alive connection would otherwise hold a stop for up to 5 s.
    api_.set_keep_alive_timeout(1);
    web_.set_keep_alive_timeout(1);
    api_.set_payload_max_length(options_.maxUploadBytes);
    installApiErrorHandlers(api_, options_.maxUploadBytes);
    ApiRouter router(api_, *context_);
    registerAuthRoutes(router, *context_);
    registerCaptureRoutes(router, *context_);
    registerClipboardRoutes(router, *context_);
    registerFileRoutes(router, *context_);
    registerDropRoutes(router, *context_);
    registerNoteRoutes(router, *context_);
    registerTemplateRoutes(router, *context_);
    registerShareRoutes(router, *context_);
    logRequests(api_, "api");

    web_.set_payload_max_length(kWebFormMaxBytes);
    registerWebApp(web_, *context_);
    logRequests(web_, "web");

    apiThread_ = std::thread([this] { api_.listen_after_bind(); });
    webThread_ = std::thread([this] { web_.listen_after_bind(); });
    purgeThread_ = std::thread([this] { purgeLoop(); });
    // stop() only reaches a server whose accept loop runs; the sockets already listen.
    while (!api_.is_running() || !web_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DevServer::purgeLoop() {
    std::unique_lock lock(stopMutex_);
    while (!stopSignal_.wait_for(lock, kPurgeInterval, [this] { return stopping_; })) {
        lock.unlock();
        try {
            purgeExpiredDrops(*context_);
        } catch (const std::exception& error) {
            std::cerr << "quillnest-devserver: purging drops failed: " << error.what() << '\n';
        }
        lock.lock();
    }
}

void DevServer::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    api_.stop();
    web_.stop();
    for (auto* thread : {&apiThread_, &webThread_, &purgeThread_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

}  // namespace devserver
