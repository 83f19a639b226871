#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace devserver::test {

// A temporary folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One running quillnest-devserver on OS-picked loopback ports, started with --data and the
// given extra arguments. Its standard error goes to a log file in the data folder's parent.
class DevServerProcess {
public:
    DevServerProcess(std::filesystem::path dataDir, std::vector<std::string> extraArgs);
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;
    ~DevServerProcess();

    // Sends SIGTERM and returns the exit status (-1 when it had to be killed).
    int stop();
    // Ends it at once with SIGKILL, as a crash or the out-of-memory killer would.
    void kill();

    int apiPort() const { return apiPort_; }
    int webPort() const { return webPort_; }
    std::string log() const;

private:
    std::filesystem::path logFile_;
    pid_t pid_ = -1;
    int apiPort_ = 0;
    int webPort_ = 0;
};

// Runs the server binary to its end with the given arguments; returns exit status and output.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult runDevServer(const std::vector<std::string>& args);

}  // namespace devserver::test
