#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A program the runner starts and measures: its standard output comes back through a pipe, its
// standard error goes to the log, and when it ends the kernel's account of it (CPU time, peak
// resident memory) is kept.
class Child {
public:
    struct Usage {
        int exitStatus = -1;  // -1 when it ended by a signal
        double wallMs = 0;    // from just before the start to the moment it was reaped
        double cpuMs = 0;     // user plus system
        double peakRssMiB = 0;
    };

    // `environment` entries ("NAME=value") are added to the runner's own.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    static void setLogPath(std::string path);

    pid_t pid() const { return m_pid; }
    double startedAtMs() const { return m_startedAt; }

    // The next line of its standard output; none when it did not come within the time.
    std::optional<std::string> readLine(double timeoutMs);
    // Everything it still writes, until it closes its output.
    std::string readRest(double timeoutMs);

    // Waits for it to end; kills it when it takes longer.
    Usage wait(double timeoutMs);
    // Asks it to end (SIGTERM), then waits a little before killing it.
    Usage terminate();

    // Read from /proc while it runs, for it and the processes it started: a program's helper
    // process (CopyQ's clipboard monitor) is part of what it costs.
    double residentMiB() const;
    double cpuMs() const;

private:
    // Reads what arrives within the time; false once the output is closed.
    bool readChunk(double timeoutMs);

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
    double m_startedAt = 0;
    std::optional<Usage> m_usage;
};

// Runs a command to its end and returns its standard output; throws when it fails.
std::string runChecked(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment = {}, double timeoutMs = 60000);
