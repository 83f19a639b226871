/*
 * Starts the server binary as a child with fork and execv and reads the two listening lines from
 * its standard output to learn its OS-picked ports. Its standard error goes to a log file.
 * Stopping sends SIGTERM and waits with a deadline, with SIGKILL as the fallback. runDevServer
 * instead runs the binary to its end with both streams captured together. TempDir gives each test
 * a mkdtemp folder that is removed afterwards.
 */
#include "DevServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace devserver::test {

namespace {

// Start-up takes milliseconds; the margin is for a loaded CI machine.
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(20);

pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // dup2 copies carry no close-on-exec flag, so they survive execv while the O_CLOEXEC
        // originals close.
        dup2(stdoutFd, STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QUILLNEST_DEVSERVER_PATH));
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(QUILLNEST_DEVSERVER_PATH, argv.data());
        // Reached only when execv fails; _exit skips the parent's destructors and atexit handlers
        // in the child.
        _exit(127);
    }
    return pid;
}

int portAfter(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0) {
        return 0;
    }
    return std::stoi(line.substr(line.rfind(':') + 1));
}

int waitForExit(pid_t pid, std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // Polls every 5 ms. Past the deadline the child is killed and reaped and -1 is returned, the
    // same value as for a child ended by a signal.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "devserver-test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

DevServerProcess::DevServerProcess(std::filesystem::path dataDir,
                                   std::vector<std::string> extraArgs)
    : logFile_(dataDir.parent_path() / (dataDir.filename().string() + ".log")) {
    std::vector<std::string> args = {"--api-port", "0",      "--web-port",
                                     "0",          "--data", dataDir.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const int logFd = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_ = spawn(args, out[1], logFd);
    // The parent closes its write end, so a dead child yields end of file, which counts as a
    // failed start.
    close(out[1]);
    close(logFd);

    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (apiPort_ == 0 || webPort_ == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        char chunk[256];
        ssize_t n = 0;
        // Each wait gets only the time left before the shared deadline; a timeout, poll error or
        // end of file aborts the start.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
            (n = read(out[0], chunk, sizeof chunk)) <= 0) {
            close(out[0]);
            // A throwing constructor runs no destructor, so the child is stopped here before the
            // log is read.
            stop();
            throw std::runtime_error("quillnest-devserver did not start:\n" + log());
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        // A read can split a line, so bytes stay buffered until a newline ends one.
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (const int port = portAfter(line, "API listening on http://127.0.0.1:")) {
                apiPort_ = port;
            }
            if (const int port = portAfter(line, "Web app listening on http://127.0.0.1:")) {
                webPort_ = port;
            }
        }
    }
    close(out[0]);
}

DevServerProcess::~DevServerProcess() {
    stop();
}

int DevServerProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    const int status = waitForExit(pid_, kStopTimeout);
    // Clearing pid_ makes any later stop, kill or destructor call do nothing.
    pid_ = -1;
    return status;
}

void DevServerProcess::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string DevServerProcess::log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

RunResult runDevServer(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Standard output and standard error share one pipe. Reading to end of file gathers all output
    // before the exit status is collected.
    const pid_t pid = spawn(args, out[1], out[1]);
    close(out[1]);
    RunResult result;
    char chunk[512];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
        result.output.append(chunk, static_cast<std::size_t>(n));
    }
    close(out[0]);
    result.status = waitForExit(pid, kStopTimeout);
    return result;
}

}  // namespace devserver::test
