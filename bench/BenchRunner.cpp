// Runs every benchmark figure against its reference on this machine and prints one table.
// Expects the environment of scripts/with-test-env (private HOME and XDG folders, a D-Bus
// session with an unlocked keyring, an Xvfb display); bench/run provides it.
//
// Usage: bench_runner [--only startup,memory,idle,peers,upload,shares,png,recording,screencast,
//                             stalls]
//                     [--runs N]
//                     [--bin DIR] [--log FILE]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"
#include "Clock.h"
#include "Figures.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kTransferMiB = 1024;
constexpr int kShareCount = 5000;
constexpr int kRecordSeconds = 10;
// The longest the UI thread's event loop may stop turning during any of the stall figures.
constexpr double kStallTargetMs = 50;
// The time-out of a request to a service that never answers, in the stall figure (the program's
// own is 60 s; waiting is all that happens meanwhile, so a shorter one shows the same stalls).
constexpr int kStalledTimeoutMs = 5000;
// Another process's work above this share of one core, sampled just before a figure, marks
// the figure as taken under load.
constexpr double kBusyCores = 0.25;

void sleepMs(double milliseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(milliseconds * 1e3)));
}

std::string require(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) + " is not set; run through bench/run");
    }
    return value;
}

// Cores kept busy during one second by everything on the machine; the runner itself sleeps.
double busyCores() {
    const auto sample = [] {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
               steal = 0;
        stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        return std::pair{user + nice + system + irq + softirq + steal, idle + iowait};
    };
    const auto [busyBefore, idleBefore] = sample();
    sleepMs(1000);
    const auto [busyAfter, idleAfter] = sample();
    const double cores = static_cast<double>(std::thread::hardware_concurrency());
    const double total = (busyAfter - busyBefore) + (idleAfter - idleBefore);
    return total > 0 ? cores * (busyAfter - busyBefore) / total : 0;
}

// The numbers of "key value key value ..." text, by key; a key that comes again keeps its last
// value, and keys of values that are no numbers are left out.
std::map<std::string, double> numbersOf(const std::string& text) {
    std::map<std::string, double> numbers;
    std::istringstream fields(text);
    std::string key;
    std::string value;
    while (fields >> key >> value) {
        try {
            size_t used = 0;
            const double number = std::stod(value, &used);
            if (used == value.size()) {
                numbers[key] = number;
            }
        } catch (const std::logic_error&) {
        }
    }
    return numbers;
}

// Each line of `text` as its numbers.
std::vector<std::map<std::string, double>> linesOf(const std::string& text) {
    std::vector<std::map<std::string, double>> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(numbersOf(line));
        }
    }
    return lines;
}

std::string randomHex(size_t bytes) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random.get()) & 0xFF);
        text += hex;
    }
    return text;
}

// CPU milliseconds per minute each program used over the same minute, in which nothing happens.
std::vector<double> idleCpuPerMinute(const std::vector<const Child*>& programs) {
    std::vector<double> before;
    for (const Child* program : programs) {
        before.push_back(program->cpuMs());
    }
    const double start = monotonicMs();
    sleepMs(60000);
    const double elapsed = monotonicMs() - start;
    std::vector<double> used;
    for (size_t i = 0; i < programs.size(); ++i) {
        used.push_back((programs[i]->cpuMs() - before[i]) * 60000 / elapsed);
    }
    return used;
}

// Copies a new text, as a user would, and returns it: a program watching the clipboard sees it.
std::string copyProbe() {
    const std::string probe = "bench-idle-probe-" + randomHex(4);
    runChecked({"sh", "-c", "printf %s \"$1\" | xclip -selection clipboard", "sh", probe});
    return probe;
}

// Whether `condition` comes true within 5 s.
bool eventually(const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        sleepMs(500);
        if (condition()) {
            return true;
        }
    }
    return false;
}

class Bench {
public:
    Bench(fs::path bin, int startupRuns) : m_bin(std::move(bin)), m_startupRuns(startupRuns) {
        require("DISPLAY");
        require("DBUS_SESSION_BUS_ADDRESS");
        const fs::path tmp = fs::temp_directory_path();
        m_scratch = makeFolder(tmp / "tallyhand-bench.XXXXXX");
        // The server's database and blobs in memory: its disk must not be what is measured.
        m_serverData = makeFolder((fs::exists("/dev/shm") ? fs::path("/dev/shm") : tmp) /
                                  "tallyhand-bench-server.XXXXXX");
        m_token = randomHex(24);
    }

    ~Bench() {
        m_server.reset();
        std::error_code ignored;
        fs::remove_all(m_scratch, ignored);
        fs::remove_all(m_serverData, ignored);
    }

    // The dev server with one account, the client signed in to it with clipboard sync on.
    void prepare() {
        m_server = std::make_unique<Child>(std::vector<std::string>{
            program("quillnest-devserver"), "--api-port", "0", "--web-port", "0", "--data",
            m_serverData.string(), "--user", "bench@example.com", "--token", m_token,
            // Room for the large transfer.
            "--max-upload-bytes", std::to_string(2LL * kTransferMiB * 1024 * 1024)});
        const std::string prefix = "API listening on ";
        while (const auto line = m_server->readLine(20000)) {
            if (line->rfind(prefix, 0) == 0) {
                m_apiBase = line->substr(prefix.size());
                break;
            }
        }
        if (m_apiBase.empty()) {
            throw std::runtime_error("quillnest-devserver did not start");
        }
        storeToken();
        const fs::path config = fs::path(require("XDG_CONFIG_HOME")) / "Quillnest";
        fs::create_directories(config);
        std::ofstream(config / "Tallyhand.conf")
            << "[General]\napiBaseURL=" << m_apiBase << "\nclipboardSync=true\n";
    }

    void startup(std::vector<Figure>& figures);
    void footprintAndIdle(std::vector<Figure>& figures, bool memory, bool idle);
    // The programs a user would pick instead, beside ours in the same run: CopyQ's memory and
    // idle CPU while it watches the clipboard, Flameshot's daemon and its full-screen capture.
    void peers(std::vector<Figure>& figures);
    // Uploads and downloads of a large file, ours against curl's.
    void upload(std::vector<Figure>& figures);
    // The share links page, then the other pages with long lists.
    void shares(std::vector<Figure>& figures);
    void png(std::vector<Figure>& figures);
    void recording(std::vector<Figure>& figures);
    void screencast(std::vector<Figure>& figures);
    // The longest stalls of the UI thread: the share links page, a 4K capture, a 1 GiB upload
    // (those two from the shares and upload figures when they ran), a sign-in and a request to
    // a service that never answers.
    void stalls(std::vector<Figure>& figures);

private:
    // Whether the dev server holds `text` in the clipboard history within a few seconds.
    bool reachedServer(const std::string& text) const;
    // Milliseconds each full-screen capture to a PNG file took, ours and Flameshot's by turns.
    std::pair<std::vector<double>, std::vector<double>> fullScreenCaptures(int runs) const;

    // The session token in the keyring, where the client looks for it.
    void storeToken() {
        runChecked({"sh", "-c",
                    "printf %s \"$BENCH_TOKEN\" | secret-tool store --label=quillNest "
                    "service com.quillnest.desktop account session_token"},
                   {"BENCH_TOKEN=" + m_token});
    }
    // One transfer: its time, the program's peak resident memory, and (an upload of ours) the
    // new file's id.
    struct Transfer {
        double ms = 0;
        double peakMiB = 0;
        std::string id;
        double longestStallMs = 0;  // of our client's UI thread
    };
    // curl with the session token and these arguments; it writes the status and time.
    Transfer curlTransfer(std::vector<std::string> arguments);
    // bench_transfer with these arguments.
    Transfer oursTransfer(std::vector<std::string> arguments);

    static fs::path makeFolder(const fs::path& pattern) {
        std::string text = pattern.string();
        if (mkdtemp(text.data()) == nullptr) {
            throw std::runtime_error("cannot create " + text);
        }
        return text;
    }

    std::string program(const std::string& name) const { return (m_bin / name).string(); }

    // Milliseconds from the start of `argv` to its first-paint marker.
    double timeToFirstPaint(const std::string& name);
    struct Recording {
        Child::Usage usage;
        double steadyCpu = 0;  // CPU seconds per second once recording, start and stop left out
        double fps = 0;
        int frames = 0;
        int gaps = 0;
        double seconds = 0;
    };
    Recording record(Child& recorder, const fs::path& movie) const;
    void addRecordingFigures(std::vector<Figure>& figures, const std::string& title,
                             const Recording& mine, const Recording& theirs,
                             const std::string& reference, bool underLoad) const;

    // The file of the large transfers, made once.
    fs::path transferFile();
    // The share links the page shows, made once.
    void seedShares();
    struct SharesPage {
        std::vector<double> answerToPaint, showToPaint, longestStall;
        std::string problem;
    };
    // `runs` loads of the page of `list` (bench_shares measure LIST), each showing `entries`.
    SharesPage measureListPage(const std::string& list, long long entries, int runs);
    SharesPage measureSharesPage(int runs) { return measureListPage("shares", kShareCount, runs); }
    // The clipboard, captures and files pages, each with a full first page.
    void otherLists(std::vector<Figure>& figures);
    void addStallFigure(std::vector<Figure>& figures, const std::string& what,
                        const std::vector<double>& stalls, bool underLoad,
                        const std::string& problem = {}) const;

    fs::path m_bin;
    int m_startupRuns;
    bool m_sharesSeeded = false;
    // Stalls seen by the shares and upload figures, for the stall figures.
    std::vector<double> m_sharesStalls;
    std::vector<double> m_uploadStalls;
    std::string m_sharesProblem;
    fs::path m_scratch;
    fs::path m_serverData;
    std::string m_token;
    std::string m_apiBase;
    std::unique_ptr<Child> m_server;
};

const std::string kMarker = "tallyhand-bench first-paint ";

// Waits for the first paint of `client`'s main window, then closes it with Ctrl+W as a user
// would; true once no window titled "quillNest" is visible any more.
bool closeMainWindow(Child& client) {
    bool painted = false;
    while (!painted) {
        const auto line = client.readLine(30000);
        if (!line) {
            return false;
        }
        painted = line->rfind(kMarker, 0) == 0;
    }
    // xdotool reports no match with a failing status.
    const auto visibleWindow = []() -> std::optional<std::string> {
        try {
            const std::string found =
                runChecked({"xdotool", "search", "--onlyvisible", "--name", "^quillNest$"});
            return found.substr(0, found.find('\n'));
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    };
    // The launch brings the window to the front again 0.2 s after it starts: closed before that,
    // it would come back.
    sleepMs(500);
    const std::optional<std::string> window = visibleWindow();
    if (!window) {
        return false;
    }
    try {
        runChecked(
            {"xdotool", "windowfocus", "--sync", *window, "key", "--clearmodifiers", "ctrl+w"});
    } catch (const std::runtime_error&) {
        return false;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!visibleWindow()) {
            return true;
        }
        sleepMs(100);
    }
    return false;
}

double Bench::timeToFirstPaint(const std::string& name) {
    Child child({program(name)}, {"TALLYHAND_BENCH_MARKERS=1"});
    while (const auto line = child.readLine(30000)) {
        if (line->rfind(kMarker, 0) == 0) {
            const double paintedAt = std::stod(line->substr(kMarker.size())) / 1e6;
            child.terminate();
            return paintedAt - child.startedAtMs();
        }
    }
    // Say how it ended, so that a start that failed can be told apart from a slow one.
    const Child::Usage usage = child.terminate();
    throw std::runtime_error(name + " printed no first-paint marker within 30 s (exit status " +
                             std::to_string(usage.exitStatus) + ", " +
                             std::to_string(static_cast<long>(usage.wallMs)) + " ms)");
}

void Bench::startup(std::vector<Figure>& figures) {
    Figure figure{.name = "start to first painted main window (median of " +
                          std::to_string(m_startupRuns) + ")",
                  .unit = "ms",
                  .maxRatio = 1.3,
                  .target = "≤ 1.3× reference"};
    figure.underLoad = busyCores() > kBusyCores;
    // One start of each first, so that both find the font and shader caches warm.
    timeToFirstPaint("bench_minimal_window");
    timeToFirstPaint("tallyhand");
    std::vector<double> ours;
    std::vector<double> reference;
    for (int run = 0; run < m_startupRuns; ++run) {
        reference.push_back(timeToFirstPaint("bench_minimal_window"));
        ours.push_back(timeToFirstPaint("tallyhand"));
    }
    figure.ours = median(ours);
    figure.reference = median(reference);
    figures.push_back(figure);
}

void Bench::footprintAndIdle(std::vector<Figure>& figures, bool memory, bool idle) {
    const bool underLoad = busyCores() > kBusyCores;
    const double startedAt = monotonicMs();
    Child client({program("tallyhand")}, {"TALLYHAND_BENCH_MARKERS=1"});
    std::optional<Child> reference;
    if (memory) {
        reference.emplace(std::vector<std::string>{program("bench_minimal_window")});
    }
    // The program then waits in the tray with its window closed, as the user leaves it.
    const bool closed = closeMainWindow(client);
    sleepMs(startedAt + 5000 - monotonicMs());
    if (memory) {
        Figure figure{.name =
                          "resident memory 5 s after start, window closed, signed in, "
                          "empty lists",
                      .unit = "MiB",
                      .ours = client.residentMiB(),
                      .reference = reference->residentMiB(),
                      .maxRatio = 1.3,
                      .maxValue = 35,
                      .target = "≤ 1.3× and ≤ 35 MiB",
                      .underLoad = underLoad};
        if (!closed) {
            figure.problem = "the main window could not be closed with Ctrl+W";
            figure.ours.reset();
        }
        figures.push_back(figure);
        reference->terminate();
    }
    if (idle) {
        Figure figure{.name = "idle CPU with clipboard sync on",
                      .unit = "ms/min",
                      .ours = idleCpuPerMinute({&client}).front(),
                      .maxValue = 60,
                      .target = "≤ 60 ms per minute",
                      .underLoad = underLoad};
        // Sync must really have been on: a copied text has to reach the server.
        if (!reachedServer(copyProbe())) {
            figure.problem = "clipboard sync was not on: a copied text never reached the server";
            figure.ours.reset();
        }
        figures.push_back(figure);
    }
    client.terminate();
}

bool Bench::reachedServer(const std::string& text) const {
    return eventually([&] {
        return runChecked({"curl", "-sS", "-H", "Authorization: Bearer " + m_token,
                           m_apiBase + "/clipboard"})
                   .find(text) != std::string::npos;
    });
}

// The width and height a PNG file says it has; none when it is no PNG.
std::optional<std::pair<unsigned, unsigned>> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) ||
        std::string(reinterpret_cast<char*>(head + 1), 3) != "PNG") {
        return std::nullopt;
    }
    const auto bigEndian = [&head](int at) {
        return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 |
               unsigned(head[at + 2]) << 8 | unsigned(head[at + 3]);
    };
    return std::pair{bigEndian(16), bigEndian(20)};
}

std::pair<std::vector<double>, std::vector<double>> Bench::fullScreenCaptures(int runs) const {
    const auto capture = [this](const std::vector<std::string>& argv, const fs::path& file) {
        fs::remove(file);
        Child tool(argv);
        const Child::Usage usage = tool.wait(30000);
        if (usage.exitStatus != 0 || !pngSize(file)) {
            throw std::runtime_error(argv[0] + " wrote no PNG file (exit status " +
                                     std::to_string(usage.exitStatus) + "; see the log)");
        }
        return usage.wallMs;
    };
    const fs::path oursFile = m_scratch / "capture-ours.png";
    const fs::path theirsFile = m_scratch / "capture-flameshot.png";
    const auto ours = [&] {
        return capture({program("tallyhand-screencapture"), "-x", oursFile.string()}, oursFile);
    };
    const auto theirs = [&] {
        return capture({"flameshot", "full", "-p", theirsFile.string()}, theirsFile);
    };
    // Flameshot 12 captures in the `full` process itself and sends its daemon nothing; the daemon
    // runs because a user of Flameshot has it running. One of each first: both find caches warm.
    ours();
    theirs();
    if (pngSize(oursFile) != pngSize(theirsFile)) {
        throw std::runtime_error("the two tools captured screens of different sizes");
    }
    std::pair<std::vector<double>, std::vector<double>> times;
    for (int run = 0; run < runs; ++run) {
        times.first.push_back(ours());
        times.second.push_back(theirs());
    }
    return times;
}

void Bench::peers(std::vector<Figure>& figures) {
    for (const std::string peer : {"copyq", "flameshot"}) {
        try {
            runChecked({"sh", "-c", "command -v " + peer});
        } catch (const std::runtime_error&) {
            throw std::runtime_error(peer + " is not installed (bench/install-peers installs it)");
        }
    }
    const bool underLoad = busyCores() > kBusyCores;
    // Screenshots of a desktop with something on it, not of an empty black screen.
    Child desktop({program("bench_shown_desktop")});
    // Both as they start by default: CopyQ watches the clipboard, Flameshot waits in the
    // background for a capture.
    Child copyq({"copyq"});
    Child flameshot({"flameshot"});
    const double startedAt = monotonicMs();
    Child client({program("tallyhand")}, {"TALLYHAND_BENCH_MARKERS=1"});
    const bool closed = closeMainWindow(client);
    sleepMs(startedAt + 5000 - monotonicMs());
    const double oursMiB = client.residentMiB();
    const double copyqMiB = copyq.residentMiB();
    const double flameshotMiB = flameshot.residentMiB();
    const std::vector<double> idleCpu = idleCpuPerMinute({&client, &copyq});

    // Each really watches the clipboard: both see a text copied after the idle minute.
    const std::string probe = copyProbe();
    std::string problem = closed ? "" : "Our main window could not be closed with Ctrl+W. ";
    if (!reachedServer(probe)) {
        problem += "Our clipboard sync was not on. ";
    }
    if (!eventually([&] { return runChecked({"copyq", "read", "0"}) == probe; })) {
        problem += "CopyQ did not see a copied text.";
    }
    Figure memory{.name = "CopyQ beside ours: idle resident memory, clipboard watched",
                  .unit = "MiB",
                  .ours = oursMiB,
                  .reference = copyqMiB,
                  .target = "—",
                  .problem = problem};
    Figure cpu{.name = "  idle CPU over a minute",
               .unit = "ms/min",
               .ours = idleCpu[0],
               .reference = idleCpu[1],
               .target = "—",
               .underLoad = underLoad};
    if (!problem.empty()) {
        memory.ours.reset();
        cpu.ours.reset();
    }
    figures.push_back(memory);
    figures.push_back(cpu);
    copyq.terminate();

    Figure daemon{.name = "Flameshot beside ours: idle resident memory of its daemon",
                  .unit = "MiB",
                  .ours = oursMiB,
                  .reference = flameshotMiB,
                  .target = "—"};
    Figure capture{.name = "  full-screen capture to a PNG file (median of 7)",
                   .unit = "ms",
                   .target = "—",
                   .underLoad = underLoad};
    try {
        // The daemon holds its name on the session bus while it runs.
        runChecked({"dbus-send", "--session", "--print-reply", "--dest=org.flameshot.Flameshot",
                    "/", "org.freedesktop.DBus.Peer.Ping"});
    } catch (const std::runtime_error&) {
        daemon.problem = capture.problem = "Flameshot's daemon is not on the session bus";
        daemon.ours.reset();
    }
    if (daemon.problem.empty()) {
        try {
            const auto [ours, theirs] = fullScreenCaptures(7);
            capture.ours = median(ours);
            capture.reference = median(theirs);
        } catch (const std::runtime_error& error) {
            capture.problem = error.what();
        }
    }
    figures.push_back(daemon);
    figures.push_back(capture);
    flameshot.terminate();
    client.terminate();
    desktop.terminate();
}

Bench::Transfer Bench::curlTransfer(std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"curl", "-sS",
                                     "-w",   "%{http_code} %{time_total}",
                                     "-H",   "Authorization: Bearer " + m_token};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child curl(argv);
    std::istringstream output(curl.readRest(300000));
    const Child::Usage usage = curl.wait(300000);
    std::string status;
    double seconds = 0;
    output >> status >> seconds;
    if (status != "200" && status != "201") {
        throw std::runtime_error("curl's transfer was answered with " + status);
    }
    return {seconds * 1e3, usage.peakRssMiB, {}};
}

Bench::Transfer Bench::oursTransfer(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program("bench_transfer"));
    Child ours(arguments);
    std::istringstream output(ours.readRest(300000));
    const Child::Usage usage = ours.wait(300000);
    Transfer transfer{0, usage.peakRssMiB, {}};
    std::string key;
    while (output >> key) {
        if (key == "ms") {
            output >> transfer.ms;
        } else if (key == "id") {
            output >> transfer.id;
        } else if (key == "longest-stall-ms") {
            output >> transfer.longestStallMs;
        }
    }
    if (usage.exitStatus != 0 || transfer.ms <= 0) {
        throw std::runtime_error("bench_transfer failed (see the log)");
    }
    return transfer;
}

fs::path Bench::transferFile() {
    const fs::path file = m_scratch / "upload.bin";
    if (fs::exists(file)) {
        return file;
    }
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::ofstream out(file, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (int i = 0; i < kTransferMiB; ++i) {
        random.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    return file;
}

void Bench::upload(std::vector<Figure>& figures) {
    const fs::path file = transferFile();
    const fs::path tiny = m_scratch / "tiny.bin";
    const fs::path received = m_scratch / "received.bin";
    std::ofstream(tiny, std::ios::binary) << 'x';
    const std::string filesUrl = m_apiBase + "/files/";
    const auto remove = [&](const std::string& id) {
        curlTransfer({"-o", "/dev/null", "-X", "DELETE", filesUrl + id});
    };
    const auto downloadUrl = [&](const std::string& id) { return filesUrl + id + "/download"; };
    // What each program takes for a one-byte transfer: its idle figure, which the large
    // transfer's peak is measured above.
    const Transfer tinyOurs = oursTransfer({"upload", tiny.string()});
    const double curlUploadIdle = curlTransfer({"-o", "/dev/null", "-F", "file=@" + tiny.string(),
                                                m_apiBase + "/files/upload"})
                                      .peakMiB;
    const double oursDownloadIdle =
        oursTransfer({"download", tinyOurs.id, received.string()}).peakMiB;
    const double curlDownloadIdle =
        curlTransfer({"-o", received.string(), downloadUrl(tinyOurs.id)}).peakMiB;

    const bool underLoad = busyCores() > kBusyCores;
    std::vector<double> oursUp, curlUp, oursDown, curlDown;
    double oursUpPeak = 0, curlUpPeak = 0, oursDownPeak = 0, curlDownPeak = 0;
    for (int run = 0; run < 3; ++run) {
        // curl's own account of the transfer, which includes reading the file as it goes.
        const Transfer theirs = curlTransfer(
            {"-o", "/dev/null", "-F", "file=@" + file.string(), m_apiBase + "/files/upload"});
        curlUp.push_back(theirs.ms);
        curlUpPeak = std::max(curlUpPeak, theirs.peakMiB);
        const Transfer ours = oursTransfer({"upload", file.string()});
        oursUp.push_back(ours.ms);
        m_uploadStalls.push_back(ours.longestStallMs);
        oursUpPeak = std::max(oursUpPeak, ours.peakMiB);

        const Transfer theirsDown = curlTransfer({"-o", received.string(), downloadUrl(ours.id)});
        curlDown.push_back(theirsDown.ms);
        curlDownPeak = std::max(curlDownPeak, theirsDown.peakMiB);
        fs::remove(received);
        const Transfer oursDown1 = oursTransfer({"download", ours.id, received.string()});
        if (fs::file_size(received) != fs::file_size(file)) {
            throw std::runtime_error("bench_transfer's download is not the whole file");
        }
        oursDown.push_back(oursDown1.ms);
        oursDownPeak = std::max(oursDownPeak, oursDown1.peakMiB);
        fs::remove(received);
        // Not kept: the server holds its blobs in memory.
        remove(ours.id);
    }
    const std::string size = std::to_string(kTransferMiB / 1024) + " GiB";
    // A direction's time against curl's, and its peak memory above each program's idle figure.
    const auto addFigures = [&](const std::string& what, const std::string& where,
                                const std::vector<double>& oursMs,
                                const std::vector<double>& curlMs, double oursAbove,
                                double curlAbove, const std::string& curlForm,
                                const std::string& why) {
        figures.push_back(
            Figure{.name = what + " " + size + " " + where + " the dev server: time (median of 3)",
                   .unit = "s",
                   .ours = median(oursMs) / 1e3,
                   .reference = median(curlMs) / 1e3,
                   .maxRatio = 1.2,
                   .target = "≤ 1.2× curl " + curlForm,
                   .underLoad = underLoad});
        figures.push_back(Figure{.name = what + " " + size + ": peak resident memory above idle",
                                 .unit = "MiB",
                                 .ours = oursAbove,
                                 .reference = curlAbove,
                                 .maxValue = 32,
                                 .target = "≤ 32 MiB (" + why + ")"});
    };
    addFigures("upload", "to", oursUp, curlUp, oursUpPeak - tinyOurs.peakMiB,
               curlUpPeak - curlUploadIdle, "-F", "the file is read as it is sent");
    addFigures("download", "from", oursDown, curlDown, oursDownPeak - oursDownloadIdle,
               curlDownPeak - curlDownloadIdle, "-o", "written as it arrives");
    remove(tinyOurs.id);
    fs::remove(file);
    fs::remove(tiny);
}

void Bench::seedShares() {
    if (m_sharesSeeded) {
        return;
    }
    Child seeder({program("bench_shares"), "seed", std::to_string(kShareCount)});
    if (seeder.wait(600000).exitStatus != 0) {
        throw std::runtime_error("seeding the share links failed (see the log)");
    }
    m_sharesSeeded = true;
}

Bench::SharesPage Bench::measureListPage(const std::string& list, long long entries, int runs) {
    SharesPage result;
    for (int run = 0; run < runs; ++run) {
        Child page({program("bench_shares"), "measure", list});
        const auto line = page.readLine(90000);
        const Child::Usage usage = page.wait(10000);
        if (!line || usage.exitStatus != 0) {
            result.problem = usage.exitStatus == 3 ? "the " + list + " page has no list view"
                                                   : "bench_shares measure failed (see the log)";
            break;
        }
        std::map<std::string, double> numbers = numbersOf(*line);
        const auto count = static_cast<long long>(numbers["entries"]);
        if (count != entries) {
            result.problem = "the page showed " + std::to_string(count) + " entries, not " +
                             std::to_string(entries);
        }
        result.answerToPaint.push_back(numbers["answer-to-paint-ms"]);
        result.showToPaint.push_back(numbers["show-to-paint-ms"]);
        result.longestStall.push_back(numbers["longest-stall-ms"]);
    }
    return result;
}

void Bench::shares(std::vector<Figure>& figures) {
    seedShares();
    const bool underLoad = busyCores() > kBusyCores;
    const SharesPage measured = measureSharesPage(5);
    const std::string& problem = measured.problem;
    m_sharesStalls = measured.longestStall;
    m_sharesProblem = problem;
    const std::vector<double>& answerToPaint = measured.answerToPaint;
    const std::vector<double>& showToPaint = measured.showToPaint;
    Figure paint{.name = "5,000 share links: last answer to first paint (median of 5)",
                 .unit = "ms",
                 .maxValue = 100,
                 .target = "≤ 100 ms",
                 .underLoad = underLoad,
                 .problem = problem};
    Figure load{.name = "  the page shown to first paint (50 pages fetched)",
                .unit = "ms",
                .maxValue = 300,
                .target = "≤ 300 ms",
                .underLoad = underLoad};
    if (!answerToPaint.empty()) {
        paint.ours = median(answerToPaint);
        load.ours = median(showToPaint);
    }
    figures.push_back(paint);
    figures.push_back(load);
    otherLists(figures);
}

void Bench::otherLists(std::vector<Figure>& figures) {
    Child seeder({program("bench_shares"), "seed-lists"});
    if (seeder.wait(600000).exitStatus != 0) {
        throw std::runtime_error("seeding the clipboard, captures and files failed (see the log)");
    }
    struct List {
        std::string name, title;
        long long entries;
    };
    const std::vector<List> lists = {{"clipboard", "clipboard, 50 entries", 50},
                                     {"captures", "recent captures, 100", 100},
                                     {"files", "files, 100", 100}};
    for (const List& list : lists) {
        const bool underLoad = busyCores() > kBusyCores;
        const SharesPage measured = measureListPage(list.name, list.entries, 5);
        Figure paint{.name = list.title + ": answer to first paint (median of 5)",
                     .unit = "ms",
                     .maxValue = 100,
                     .target = "≤ 100 ms",
                     .underLoad = underLoad,
                     .problem = measured.problem};
        if (!measured.answerToPaint.empty()) {
            paint.ours = median(measured.answerToPaint);
        }
        figures.push_back(paint);
    }
}

void Bench::png(std::vector<Figure>& figures) {
    const bool underLoad = busyCores() > kBusyCores;
    Child driver({program("bench_png"), "5"});
    std::istringstream fields(driver.readRest(300000));
    if (driver.wait(10000).exitStatus != 0) {
        throw std::runtime_error("bench_png failed (see the log)");
    }
    std::string key;
    double oursMs = 0, qtMs = 0, oursBytes = 0, qtBytes = 0;
    fields >> key >> oursMs >> key >> qtMs >> key >> oursBytes >> key >> qtBytes;
    figures.push_back(Figure{.name = "PNG encode 3840×2160 desktop: time (median of 5)",
                             .unit = "ms",
                             .ours = oursMs,
                             .reference = qtMs,
                             .maxRatio = 0.4,
                             .target = "≤ 0.4× QImage::save",
                             .underLoad = underLoad});
    figures.push_back(Figure{.name = "PNG encode 3840×2160 desktop: file size",
                             .unit = "MiB",
                             .ours = oursBytes / kMiB,
                             .reference = qtBytes / kMiB,
                             .maxRatio = 1.2,
                             .target = "≤ 1.2× QImage::save"});
}

Bench::Recording Bench::record(Child& recorder, const fs::path& movie) const {
    sleepMs(2000);
    const double cpuBefore = recorder.cpuMs();
    const double before = monotonicMs();
    sleepMs(6000);
    const double steadyCpu = (recorder.cpuMs() - cpuBefore) / (monotonicMs() - before);
    const Child::Usage usage = recorder.wait(60000);
    if (usage.exitStatus != 0) {
        throw std::runtime_error("a recording failed (exit status " +
                                 std::to_string(usage.exitStatus) + "; see the log)");
    }
    std::istringstream times(
        runChecked({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "packet=pts_time", "-of", "csv=p=0", movie.string()}));
    std::vector<double> stamps;
    for (double stamp = 0; times >> stamp;) {
        stamps.push_back(stamp);
    }
    std::sort(stamps.begin(), stamps.end());
    Recording result{
        .usage = usage, .steadyCpu = steadyCpu, .frames = static_cast<int>(stamps.size())};
    if (stamps.size() < 2) {
        return result;
    }
    for (size_t i = 1; i < stamps.size(); ++i) {
        result.gaps += stamps[i] - stamps[i - 1] > 0.050 ? 1 : 0;
    }
    // The last frame lasts one frame interval.
    result.seconds = stamps.back() - stamps.front() + 1.0 / 30;
    result.fps = result.frames / result.seconds;
    return result;
}

void Bench::recording(std::vector<Figure>& figures) {
    const bool underLoad = busyCores() > kBusyCores;
    Child content({program("bench_moving_content")});
    sleepMs(1500);
    const fs::path oursMovie = m_scratch / "ours.mp4";
    Child ours(
        {program("bench_record"), oursMovie.string(), std::to_string(kRecordSeconds * 1000)});
    const Recording mine = record(ours, oursMovie);

    const fs::path cliMovie = m_scratch / "ffmpeg.mp4";
    // The recorder's settings on the command line; passthrough keeps the grab's timestamps, so
    // gaps show as they do in ours.
    Child cli({"ffmpeg",
               "-hide_banner",
               "-loglevel",
               "error",
               "-nostdin",
               "-y",
               "-f",
               "x11grab",
               "-framerate",
               "30",
               "-draw_mouse",
               "1",
               "-i",
               require("DISPLAY"),
               "-t",
               std::to_string(kRecordSeconds),
               "-c:v",
               "libx264",
               "-preset",
               "ultrafast",
               "-tune",
               "zerolatency",
               "-g",
               "30",
               "-pix_fmt",
               "yuv420p",
               "-fps_mode",
               "passthrough",
               "-movflags",
               "+frag_keyframe+empty_moov+default_base_moof",
               cliMovie.string()});
    const Recording theirs = record(cli, cliMovie);
    content.terminate();

    addRecordingFigures(figures, "recording 1080p30 for 10 s", mine, theirs, "ffmpeg", underLoad);
}

void Bench::addRecordingFigures(std::vector<Figure>& figures, const std::string& title,
                                const Recording& mine, const Recording& theirs,
                                const std::string& reference, bool underLoad) const {
    figures.push_back(Figure{.name = title + ": frames per second",
                             .unit = "fps",
                             .ours = mine.fps,
                             .reference = theirs.fps,
                             .minValue = 29.9,
                             .target = "≥ 29.9 fps",
                             .underLoad = underLoad});
    figures.push_back(Figure{.name = "  frames written",
                             .ours = double(mine.frames),
                             .reference = double(theirs.frames),
                             .target = "—"});
    figures.push_back(Figure{.name = "  gaps > 50 ms",
                             .ours = double(mine.gaps),
                             .reference = double(theirs.gaps),
                             .maxValue = 0,
                             .target = "0",
                             .underLoad = underLoad});
    figures.push_back(Figure{.name = "  CPU s per recorded s (from 2 s to 8 s)",
                             .ours = mine.steadyCpu,
                             .reference = theirs.steadyCpu,
                             .maxRatio = 1.0,
                             .target = "≤ 1.0× " + reference,
                             .underLoad = underLoad});
    figures.push_back(Figure{.name = "  peak resident memory",
                             .unit = "MiB",
                             .ours = mine.usage.peakRssMiB,
                             .reference = theirs.usage.peakRssMiB,
                             .target = "—"});
}

// A screen cast as a desktop shares it: a PipeWire video node (a moving test picture at
// 1080p30 from GStreamer) on a PipeWire daemon of the run's own, recorded by the client's
// recorder and, side by side, by GStreamer's own pipeline with the same encoder settings.
void Bench::screencast(std::vector<Figure>& figures) {
    const bool underLoad = busyCores() > kBusyCores;
    // Daemons that nobody reads: their standard output must not fill the runner's pipe.
    const auto quiet = [](const std::string& command) {
        return std::vector<std::string>{"sh", "-c", "exec " + command + " >/dev/null"};
    };
    Child pipewire(quiet("pipewire"));
    sleepMs(500);
    Child wireplumber(quiet("wireplumber"));
    sleepMs(1000);
    // A stream serves one recorder: each recording gets a source of its own, as each screen-cast
    // session gets its own stream from the desktop.
    const auto startSource = [] {
        auto source = std::make_unique<Child>(std::vector<std::string>{
            "gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "pattern=ball", "!",
            "video/x-raw,format=BGRx,width=1920,height=1080,framerate=30/1", "!", "pipewiresink",
            "mode=provide", "stream-properties=props,node.name=bench-screen"});
        std::string node;
        for (int attempt = 0; attempt < 50 && node.empty(); ++attempt) {
            sleepMs(200);
            node = runChecked({"sh", "-c",
                               "pw-cli ls Node | awk '/^[[:space:]]*id [0-9]+,/ {id = $2} "
                               "/node.name = \"bench-screen\"/ {sub(\",\", \"\", id); print id}'"});
            node.erase(node.find_last_not_of(" \n") + 1);
        }
        if (node.empty()) {
            throw std::runtime_error("the PipeWire test source did not appear");
        }
        return std::pair{std::move(source), node};
    };

    auto [oursSource, oursNode] = startSource();
    const fs::path oursMovie = m_scratch / "cast-ours.mp4";
    Child ours({program("bench_record"), oursMovie.string(), std::to_string(kRecordSeconds * 1000),
                oursNode});
    const Recording mine = record(ours, oursMovie);
    oursSource->terminate();

    auto [gstSource, gstNode] = startSource();
    const fs::path gstMovie = m_scratch / "cast-gst.mp4";
    // pipewiresrc stamps buffers with their arrival only when asked to.
    Child gst({"gst-launch-1.0",
               "-q",
               "pipewiresrc",
               "path=" + gstNode,
               "do-timestamp=true",
               "num-buffers=" + std::to_string(kRecordSeconds * 30),
               "!",
               "videoconvert",
               "!",
               "video/x-raw,format=I420",
               "!",
               "x264enc",
               "speed-preset=ultrafast",
               "tune=zerolatency",
               "key-int-max=30",
               "!",
               "mp4mux",
               "!",
               "filesink",
               "location=" + gstMovie.string()});
    const Recording theirs = record(gst, gstMovie);
    gstSource->terminate();
    wireplumber.terminate();
    pipewire.terminate();
    addRecordingFigures(figures, "screen cast 1080p30 for 10 s (PipeWire)", mine, theirs,
                        "GStreamer", underLoad);
}

void Bench::addStallFigure(std::vector<Figure>& figures, const std::string& what,
                           const std::vector<double>& stalls, bool underLoad,
                           const std::string& problem) const {
    Figure figure{.name = "longest UI stall: " + what,
                  .unit = "ms",
                  .reference = kStallTargetMs,
                  .maxValue = kStallTargetMs,
                  .target = "≤ 50 ms",
                  .underLoad = underLoad,
                  .problem = problem};
    if (!stalls.empty()) {
        char worst[64];
        std::snprintf(worst, sizeof worst, " (median of %zu, worst %.0f ms)", stalls.size(),
                      *std::max_element(stalls.begin(), stalls.end()));
        figure.name += worst;
        figure.ours = median(stalls);
    }
    figures.push_back(figure);
}

void Bench::stalls(std::vector<Figure>& figures) {
    const bool underLoad = busyCores() > kBusyCores;
    // Each part on its own: one that fails leaves the others measured.
    const auto attempt = [&](const std::string& what, const std::function<void()>& part) {
        try {
            part();
        } catch (const std::exception& error) {
            addStallFigure(figures, what, {}, underLoad, error.what());
        }
    };

    attempt("5,000 share links page load", [&] {
        if (m_sharesStalls.empty()) {
            seedShares();
            const SharesPage measured = measureSharesPage(5);
            m_sharesStalls = measured.longestStall;
            m_sharesProblem = measured.problem;
        }
        addStallFigure(figures, "5,000 share links page load", m_sharesStalls, underLoad,
                       m_sharesProblem);
    });

    attempt("4K area capture upload with its link", [&] {
        Child driver({program("bench_stalls"), "capture", "5"});
        const std::string output = driver.readRest(300000);
        if (driver.wait(10000).exitStatus != 0) {
            throw std::runtime_error("bench_stalls capture failed (see the log)");
        }
        std::vector<double> longest;
        for (auto& line : linesOf(output)) {
            longest.push_back(line["longest-stall-ms"]);
        }
        addStallFigure(figures, "4K area capture upload with its link", longest, underLoad);
    });

    const std::string size = std::to_string(kTransferMiB / 1024) + " GiB";
    attempt(size + " upload", [&] {
        if (m_uploadStalls.empty()) {
            const fs::path file = transferFile();
            for (int run = 0; run < 3; ++run) {
                const Transfer ours = oursTransfer({"upload", file.string()});
                m_uploadStalls.push_back(ours.longestStallMs);
                // Not kept: the server holds its blobs in memory.
                curlTransfer({"-o", "/dev/null", "-X", "DELETE", m_apiBase + "/files/" + ours.id});
            }
            fs::remove(file);
        }
        addStallFigure(figures, size + " upload", m_uploadStalls, underLoad);
    });

    attempt("browser sign-in (keyring, session check)", [&] {
        std::vector<double> longest;
        for (int run = 0; run < 5; ++run) {
            // Signed out, as before a sign-in: the keyring holds no token.
            runChecked({"secret-tool", "clear", "service", "com.quillnest.desktop", "account",
                        "session_token"});
            Child driver({program("bench_stalls"), "signin"}, {"BENCH_TOKEN=" + m_token});
            const std::string output = driver.readRest(60000);
            const int status = driver.wait(10000).exitStatus;
            // The sign-in stored the same token; stored again should it have failed.
            storeToken();
            if (status != 0) {
                throw std::runtime_error("bench_stalls signin failed (see the log)");
            }
            for (auto& line : linesOf(output)) {
                longest.push_back(line["longest-stall-ms"]);
            }
        }
        addStallFigure(figures, "browser sign-in (keyring, session check)", longest, underLoad);
    });

    const std::string stalledWhat = "a request to a service that never answers, to its " +
                                    std::to_string(kStalledTimeoutMs / 1000) + " s time-out";
    attempt(stalledWhat, [&] {
        // A service that takes connections (the kernel completes them) and never answers.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 16) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0) {
                close(listener);
            }
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        Child driver({program("bench_stalls"), "stalled", std::to_string(ntohs(address.sin_port)),
                      std::to_string(kStalledTimeoutMs), "3"});
        const std::string output = driver.readRest(120000);
        const int status = driver.wait(10000).exitStatus;
        close(listener);
        if (status != 0) {
            throw std::runtime_error("bench_stalls stalled failed (see the log)");
        }
        std::vector<double> longest;
        for (auto& line : linesOf(output)) {
            longest.push_back(line["longest-stall-ms"]);
        }
        addStallFigure(figures, stalledWhat, longest, underLoad);
    });
}

std::set<std::string> split(const std::string& list) {
    std::set<std::string> items;
    std::istringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');) {
        items.insert(item);
    }
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    const std::set<std::string> all = {"startup", "memory", "idle",      "peers",      "upload",
                                       "shares",  "png",    "recording", "screencast", "stalls"};
    std::set<std::string> chosen = all;
    int runs = 10;
    fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--only") {
            chosen = split(argv[i + 1]);
        } else if (flag == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--bin") {
            bin = argv[i + 1];
        } else if (flag == "--log") {
            Child::setLogPath(argv[i + 1]);
        } else {
            std::fprintf(stderr, "bench_runner: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    for (const std::string& name : chosen) {
        if (!all.contains(name)) {
            std::fprintf(stderr, "bench_runner: unknown figure %s\n", name.c_str());
            return 2;
        }
    }

    std::vector<Figure> figures;
    try {
        Bench bench(bin, runs);
        bench.prepare();
        std::printf("machine: %u cores, load average %.2f, %.2f cores busy before the run\n",
                    std::thread::hardware_concurrency(), loadAverage(), busyCores());
        std::fflush(stdout);
        const std::vector<std::pair<std::string, std::function<void()>>> steps = {
            {"startup", [&] { bench.startup(figures); }},
            {"memory", [&] { bench.footprintAndIdle(figures, true, chosen.contains("idle")); }},
            {"idle",
             [&] {
                 if (!chosen.contains("memory")) {
                     bench.footprintAndIdle(figures, false, true);
                 }
             }},
            {"peers", [&] { bench.peers(figures); }},
            {"upload", [&] { bench.upload(figures); }},
            {"shares", [&] { bench.shares(figures); }},
            {"png", [&] { bench.png(figures); }},
            {"recording", [&] { bench.recording(figures); }},
            {"screencast", [&] { bench.screencast(figures); }},
            {"stalls", [&] { bench.stalls(figures); }},
        };
        for (const auto& [name, step] : steps) {
            if (!chosen.contains(name)) {
                continue;
            }
            std::fprintf(stderr, "bench: %s…\n", name.c_str());
            try {
                step();
            } catch (const std::exception& error) {
                figures.push_back(Figure{.name = name, .problem = error.what()});
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_runner: %s\n", error.what());
        return 1;
    }
    printTable(figures);
    return 0;
}
