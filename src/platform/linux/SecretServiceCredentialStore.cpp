#include "platform/linux/SecretServiceCredentialStore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include "platform/linux/HelperFiles.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A lookup never prompts and answers at once; this only guards against a hung keyring.
constexpr auto readLimit = 25s;
// A store or removal may wait for a person to answer the keyring's unlock prompt; the helper
// dismisses a prompt left unanswered for 120 s. This stops a helper that hangs beyond that.
constexpr auto promptLimit = 130s;

struct Attributes {
    std::string service;
    std::string account;
};

Attributes attributesOf(const QString& service, const QString& account) {
    return {service.toStdString(), account.toStdString()};
}

struct HelperResult {
    int exitStatus = -1;  // -1: it could not be run, or it ended by a signal
    QByteArray output;
};

std::string helperPath() {
    static const std::string path = [] {
        for (const QString& candidate : helperFileCandidates(QStringLiteral("tallyhand-keyring"))) {
            if (access(candidate.toLocal8Bit().constData(), X_OK) == 0) {
                return candidate.toLocal8Bit().toStdString();
            }
        }
        return std::string();
    }();
    return path;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Runs the keyring helper with `input` on its standard input and collects its standard output;
// stops it once `limit` has passed. Plain POSIX, not QProcess: it also runs before the
// application object exists and on worker threads without an event loop.
HelperResult runHelper(std::vector<std::string> arguments, const QByteArray& input,
                       Clock::duration limit) {
    const std::string program = helperPath();
    if (program.empty()) {
        return {};
    }
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        closeFd(toChild[0]);
        closeFd(toChild[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(toChild[0]);
    closeFd(fromChild[1]);
    if (spawned != 0) {
        closeFd(toChild[1]);
        closeFd(fromChild[0]);
        return {};
    }
    // A secret is a few hundred bytes: it fits the pipe, so writing cannot block.
    for (qsizetype written = 0; written < input.size();) {
        const ssize_t count = write(toChild[1], input.constData() + written,
                                    static_cast<size_t>(input.size() - written));
        if (count <= 0 && errno != EINTR) {
            break;
        }
        written += count > 0 ? count : 0;
    }
    closeFd(toChild[1]);

    HelperResult result;
    const Clock::time_point deadline = Clock::now() + limit;
    bool killed = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        pollfd watch{fromChild[0], POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char chunk[4096];
        const ssize_t count = ready > 0 ? read(fromChild[0], chunk, sizeof chunk) : 0;
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 && ready != 0) {
            break;  // end of output
        }
        result.output.append(chunk, count > 0 ? count : 0);
    }
    closeFd(fromChild[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CredentialRead readNow(const Attributes& attributes) {
    const HelperResult answer =
        runHelper({"read", attributes.service, attributes.account}, {}, readLimit);
    const qsizetype lineEnd = answer.output.indexOf('\n');
    if (answer.exitStatus != 0 || lineEnd < 0) {
        return {CredentialRead::Status::unavailable, {}};
    }
    const QByteArray status = answer.output.left(lineEnd);
    if (status == "found") {
        return {CredentialRead::Status::found, answer.output.mid(lineEnd + 1)};
    }
    if (status == "notFound") {
        return {CredentialRead::Status::notFound, {}};
    }
    if (status == "locked") {
        return {CredentialRead::Status::locked, {}};
    }
    return {CredentialRead::Status::unavailable, {}};
}

// The read started by readAhead. Its future comes from std::async, whose last holder waits for
// the thread: a program that ends before taking the result still lets the read finish first.
struct PendingRead {
    Attributes attributes;
    std::future<CredentialRead> result;
};
std::optional<PendingRead>& pendingRead() {
    static std::optional<PendingRead> pending;
    return pending;
}

// Set aside rather than destroyed, as destroying the future would wait for its thread.
void discardPendingRead() {
    static std::vector<std::future<CredentialRead>> discarded;
    std::erase_if(discarded, [](const std::future<CredentialRead>& read) {
        return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (pendingRead()) {
        discarded.push_back(std::move(pendingRead()->result));
        pendingRead().reset();
    }
}

// Writes run one at a time and in the order they were asked for: a sign-out's removal followed
// by a sign-in's store must never swap places.
QThreadPool& writerThread() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

// A write that may prompt, off the UI thread. A plain function, not a coroutine: GCC 12 destroys
// a temporary lambda passed to a coroutine twice, so callers keep the future in a local and await
// that.
QFuture<CredentialWrite> writeOffUiThread(std::vector<std::string> arguments, QByteArray input) {
    return QtConcurrent::run(&writerThread(), [arguments, input] {
        const HelperResult result = runHelper(arguments, input, promptLimit);
        if (result.exitStatus == 0) {
            return CredentialWrite{.ok = true, .failure = {}};
        }
        // The helper says why in one line; without it, it could not be run at all.
        const QString said = QString::fromUtf8(result.output).trimmed();
        return CredentialWrite{
            .ok = false,
            .failure = !said.isEmpty() ? said
                       : result.exitStatus < 0
                           ? QStringLiteral("the keyring helper could not be run")
                           : QStringLiteral("the keyring refused it")};
    });
}

// A read off the UI thread; a plain function for the same reason as writeOffUiThread.
QFuture<CredentialRead> readOffUiThreadFuture(Attributes attributes) {
    return QtConcurrent::run([attributes] { return readNow(attributes); });
}

}  // namespace

void SecretServiceCredentialStore::readAhead(const QString& service, const QString& account) {
    discardPendingRead();
    const Attributes attributes = attributesOf(service, account);
    pendingRead() = PendingRead{attributes, std::async(std::launch::async, readNow, attributes)};
}

QString SecretServiceCredentialStore::helperProgram() {
    return QString::fromStdString(helperPath());
}

CredentialRead SecretServiceCredentialStore::read(const QString& service, const QString& account) {
    const Attributes attributes = attributesOf(service, account);
    if (std::optional<PendingRead>& pending = pendingRead();
        pending && pending->attributes.service == attributes.service &&
        pending->attributes.account == attributes.account) {
        std::future<CredentialRead> result = std::move(pending->result);
        pending.reset();
        return result.get();
    }
    return readNow(attributes);
}

QCoro::Task<CredentialRead> SecretServiceCredentialStore::readOffUiThread(QString service,
                                                                          QString account) {
    QFuture<CredentialRead> result = readOffUiThreadFuture(attributesOf(service, account));
    co_return co_await result;
}

QCoro::Task<CredentialWrite> SecretServiceCredentialStore::store(QString service, QString account,
                                                                 QByteArray secret) {
    discardPendingRead();
    const Attributes attributes = attributesOf(service, account);
    const std::string label = QStringLiteral("%1 (%2)").arg(service, account).toStdString();
    QFuture<CredentialWrite> stored =
        writeOffUiThread({"store", attributes.service, attributes.account, label}, secret);
    co_return co_await stored;
}

QCoro::Task<CredentialWrite> SecretServiceCredentialStore::remove(QString service,
                                                                  QString account) {
    discardPendingRead();
    const Attributes attributes = attributesOf(service, account);
    QFuture<CredentialWrite> removed =
        writeOffUiThread({"remove", attributes.service, attributes.account}, {});
    co_return co_await removed;
}
