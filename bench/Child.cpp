/*
 * Starts a program with posix_spawnp, sends its standard output back through a pipe, and appends
 * its standard error to the log file. It measures the program while it runs and after it ends.
 * readLine and readRest take text from one buffer that readChunk fills from the pipe. wait reaps
 * the process once and caches the kernel's usage figures, which terminate and the destructor
 * reuse. residentMiB and cpuMs walk /proc and sum over the process and the descendants it has at
 * that moment.
 */
#include "Child.h"

#include "Clock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace {

// A function-local static, read as each Child is constructed, so setLogPath only affects children
// started after it.
std::string& logPath() {
    static std::string path = "/dev/null";
    return path;
}

// Example: 1 s and 500 µs give 1000 + 0.5 = 1000.5 ms.
double toMs(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// `root` and every process descended from it.
std::vector<pid_t> processTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (process, its parent)
    std::error_code error;
    // With the error_code form, a /proc that cannot be listed ends the loop instead of throwing,
    // which leaves the tree as just `root`.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes, so entries such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "PID (COMMAND) STATE PPID ...": the command may hold spaces and parentheses.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t end = line.rfind(')');
        // A process that ended after the listing leaves an empty line here and is skipped.
        if (end == std::string::npos) {
            continue;
        }
        // Reading after the last ')' skips any command text, so the next two fields are the state
        // and the parent.
        std::istringstream fields(line.substr(end + 1));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent) {
            parents.emplace_back(static_cast<pid_t>(std::stol(name)), parent);
        }
    }
    std::vector<pid_t> tree = {root};
    // Breadth-first: `tree` grows while it is walked, so the children found for one entry are
    // searched in turn. Example: root 100 with (101,100) and (102,101) gives [100, 101, 102].
    for (size_t next = 0; next < tree.size(); ++next) {
        for (const auto& [process, parent] : parents) {
            if (parent == tree[next]) {
                tree.push_back(process);
            }
        }
    }
    return tree;
}

}  // namespace

void Child::setLogPath(std::string path) {
    logPath() = std::move(path);
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    int pipeEnds[2];
    // Both ends close on exec so the program never inherits the read end, and the dup2 onto
    // descriptor 1 yields a copy without that flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // envp and args point into `variables` and `arguments`, which must stay alive until
    // posix_spawnp returns.
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& argument : arguments) {
        args.push_back(argument.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Any read the program makes from standard input sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    // O_APPEND lets several children share one log without overwriting what is already there.
    posix_spawn_file_actions_addopen(&actions, 2, logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Taken before the spawn, so wallMs includes the cost of starting the program.
    m_startedAt = monotonicMs();
    // posix_spawnp searches PATH for args[0] and returns an error number instead of setting errno.
    const int failed = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The runner's copy of the write end must be closed, or reads would never see end of file
    // after the program exits.
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
    }
    m_output = pipeEnds[0];
}

Child::~Child() {
    // A child that was never reaped is killed and then reaped here.
    if (!m_usage) {
        kill(m_pid, SIGKILL);
        wait(5000);
    }
    if (m_output >= 0) {
        close(m_output);
    }
}

bool Child::readChunk(double timeoutMs) {
    if (m_output < 0) {
        return false;
    }
    pollfd watch{m_output, POLLIN, 0};
    // The extra millisecond stops a remaining time below 1 ms, such as 0.4, from becoming a zero
    // timeout that returns at once. A timeout returns true because the output is still open.
    if (poll(&watch, 1, static_cast<int>(timeoutMs) + 1) <= 0) {
        return true;
    }
    char chunk[4096];
    const ssize_t count = read(m_output, chunk, sizeof chunk);
    // Zero means end of file: every holder of the write end has closed it. The descriptor is
    // closed and set to -1 so that later calls return false at once.
    if (count <= 0) {
        close(m_output);
        m_output = -1;
        return false;
    }
    m_buffer.append(chunk, static_cast<size_t>(count));
    return true;
}

std::optional<std::string> Child::readLine(double timeoutMs) {
    const double deadline = monotonicMs() + timeoutMs;
    for (;;) {
        // Buffered text is served first, so several lines that arrived in one chunk need no
        // further reads.
        if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        const double left = deadline - monotonicMs();
        // When the output closes, a last line with no newline stays in m_buffer for readRest.
        if (left <= 0 || !readChunk(left)) {
            return std::nullopt;
        }
    }
}

std::string Child::readRest(double timeoutMs) {
    const double deadline = monotonicMs() + timeoutMs;
    // Stops at the deadline or when the output closes, then returns and empties the buffer,
    // including anything readLine left there.
    while (monotonicMs() < deadline && readChunk(deadline - monotonicMs())) {
    }
    return std::exchange(m_buffer, {});
}

Child::Usage Child::wait(double timeoutMs) {
    if (m_usage) {
        return *m_usage;
    }
    const double deadline = monotonicMs() + timeoutMs;
    bool killed = false;
    for (;;) {
        int status = 0;
        rusage usage{};
        // WNOHANG lets the loop poll every 2 ms and check the deadline itself.
        const pid_t reaped = wait4(m_pid, &status, WNOHANG, &usage);
        if (reaped == m_pid) {
            Usage result;
            result.wallMs = monotonicMs() - m_startedAt;
            // A signal gives -1, and that includes this method's own SIGKILL.
            result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.cpuMs = toMs(usage.ru_utime) + toMs(usage.ru_stime);
            // ru_maxrss is in KiB on Linux, so 204800 gives 200 MiB.
            result.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
            m_usage = result;
            return result;
        }
        // Any other failure, such as ECHILD, caches an empty Usage so that later calls return it
        // without retrying.
        if (reaped < 0 && errno != EINTR) {
            m_usage = Usage{};
            return *m_usage;
        }
        // Past the deadline the process is killed once, and the loop keeps going until it is
        // reaped, so the call can run slightly past timeoutMs.
        if (!killed && monotonicMs() > deadline) {
            kill(m_pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Child::Usage Child::terminate() {
    if (!m_usage) {
        kill(m_pid, SIGTERM);
    }
    // With a 5000 ms wait, a program that ignores SIGTERM is killed after five seconds.
    return wait(5000);
}

double Child::residentMiB() const {
    double kiB = 0;
    // A process that ends between listing and reading fails to open and adds nothing.
    for (const pid_t process : processTree(m_pid)) {
        std::ifstream status("/proc/" + std::to_string(process) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                // The line reads like "VmRSS:   1234 kB", and stod skips the spaces and stops
                // before the unit.
                kiB += std::stod(line.substr(6));
                break;
            }
        }
    }
    return kiB / 1024.0;
}

double Child::cpuMs() const {
    // Every thread's time on a CPU in nanoseconds: finer than the 10 ms ticks of /proc/PID/stat,
    // which matters for an idle process.
    double nanoseconds = 0;
    // Only threads alive now are counted, so helpers that have exited drop out of the sum.
    for (const pid_t process : processTree(m_pid)) {
        std::error_code error;
        const std::string tasks = "/proc/" + std::to_string(process) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream schedstat(task.path() / "schedstat");
            double onCpu = 0;
            if (schedstat >> onCpu) {
                nanoseconds += onCpu;
            }
        }
    }
    return nanoseconds / 1e6;
}

std::string runChecked(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, double timeoutMs) {
    Child child(argv, environment);
    // The output is read to its end before waiting, so a program that fills the pipe is not left
    // blocked. Each step gets the full timeout, so the whole call can take up to twice timeoutMs.
    std::string output = child.readRest(timeoutMs);
    const Child::Usage usage = child.wait(timeoutMs);
    // A death by signal gives status -1 and also throws.
    if (usage.exitStatus != 0) {
        throw std::runtime_error(argv[0] + " failed (status " + std::to_string(usage.exitStatus) +
                                 ")");
    }
    return output;
}
