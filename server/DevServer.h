/*
 * Declares the server that owns the options, database, blob store, accounts, the two HTTP servers
 * and their threads; the port getters give the bound ports only after start(), and the destructor
 * calls stop(), so the threads are joined before any member goes.
 */
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Accounts.h"
#include "Api.h"
#include "BlobStore.h"
#include "Database.h"
#include "Options.h"

namespace devserver {

// Both servers with their shared storage. start() binds and serves on background threads;
// stop() ends them and waits.
class DevServer {
public:
    explicit DevServer(const Options& options);
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;
    ~DevServer();

    void start();
    void stop();

    int apiPort() const { return apiPort_; }
    int webPort() const { return webPort_; }

private:
    void bind(httplib::Server& server, int requestedPort, int& boundPort, const char* what);
    void purgeLoop();

    Options options_;
    Database db_;
    BlobStore blobs_;
    // Built from db_, so it must stay declared after db_.
    Accounts accounts_;
    std::unique_ptr<ApiContext> context_;
    httplib::Server api_;
    httplib::Server web_;
    int apiPort_ = 0;
    int webPort_ = 0;
    std::thread apiThread_;
    std::thread webThread_;
    std::thread purgeThread_;
    // stopping_ is read and written only under stopMutex_; stopSignal_ wakes purgeLoop() early
    // when stop() sets it.
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
};

}  // namespace devserver
