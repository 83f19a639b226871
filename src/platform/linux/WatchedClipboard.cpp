#include "platform/linux/WatchedClipboard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QUrl>

namespace {

using namespace std::chrono_literals;

// A program that never writes (or never reads) what it asked for cannot hold us longer.
constexpr auto kTransferTimeLimit = 2s;

int remainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

WatchedClipboard::Offered readTransfer(int fd, size_t limit) {
    const auto deadline = std::chrono::steady_clock::now() + kTransferTimeLimit;
    QByteArray bytes;
    char buffer[65536];
    WatchedClipboard::Offered result;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, remainingMilliseconds(deadline)) <= 0) {
            break;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            result.bytes = std::move(bytes);
            break;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            break;
        }
        if (static_cast<size_t>(bytes.size()) + static_cast<size_t>(got) > limit) {
            result.oversized = true;
            break;
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    return result;
}

void writeTransfer(int fd, const QByteArray& bytes) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + kTransferTimeLimit;
    qsizetype written = 0;
    while (written < bytes.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, remainingMilliseconds(deadline)) <= 0) {
            break;
        }
        const ssize_t put =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (put < 0 && errno != EINTR && errno != EAGAIN) {
            break;
        }
        written += std::max<ssize_t>(put, 0);
    }
    ::close(fd);
}

WatchedClipboard::WatchedClipboard() {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
    }
}

WatchedClipboard::~WatchedClipboard() {
    stopServing();
    for (int fd : m_wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void WatchedClipboard::startServing() {
    m_thread = std::thread([this] { serve(); });
}

void WatchedClipboard::stopServing() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
    m_thread.join();
}

bool WatchedClipboard::takeRequests(const std::function<void(Content)>& publish) {
    char drained[64];
    while (::read(m_wake[0], drained, sizeof drained) > 0) {
    }
    std::optional<Content> write;
    quint64 asked = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_quit) {
            return false;
        }
        write = std::exchange(m_pending, std::nullopt);
        asked = m_writesAsked;
    }
    if (write) {
        publish(std::move(*write));
    }
    const std::lock_guard lock(m_mutex);
    m_writesDone = asked;
    m_written.notify_all();
    return true;
}

void WatchedClipboard::found(const Offered& text, bool secret) {
    const std::lock_guard lock(m_mutex);
    m_text = text.bytes ? std::optional<QString>(QString::fromUtf8(*text.bytes)) : std::nullopt;
    m_oversized = text.oversized;
    m_secret = secret;
    m_own.clear();
    if (!std::exchange(m_first, false)) {
        ++m_changeCount;
    }
}

qint64 WatchedClipboard::changeCount() const {
    const std::lock_guard lock(m_mutex);
    return m_changeCount;
}

std::optional<QString> WatchedClipboard::text() const {
    const std::lock_guard lock(m_mutex);
    return m_text;
}

bool WatchedClipboard::hasOversizedText() const {
    const std::lock_guard lock(m_mutex);
    return m_oversized;
}

bool WatchedClipboard::isMarkedSecret() const {
    const std::lock_guard lock(m_mutex);
    return m_secret;
}

QByteArray WatchedClipboard::pngData() const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_own.find("image/png");
    return found == m_own.end() ? QByteArray() : found->second;
}

void WatchedClipboard::put(Content content, std::optional<QString> text) {
    std::unique_lock lock(m_mutex);
    ++m_changeCount;
    m_first = false;
    m_text = std::move(text);
    m_oversized = false;
    m_secret = false;
    m_own = content;
    m_pending = std::move(content);
    const quint64 asked = ++m_writesAsked;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
    // The thread answers within a millisecond unless it is reading another program's copy;
    // the wait is bounded so that the window never stalls on it.
    m_written.wait_for(lock, std::chrono::milliseconds(200),
                       [this, asked] { return m_writesDone >= asked || !m_thread.joinable(); });
}

void WatchedClipboard::writeText(const QString& text) {
    Content content;
    for (const char* type : kTextTypes) {
        content[type] = text.toUtf8();
    }
    put(std::move(content), text);
}

void WatchedClipboard::writeImage(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    put(Content{{"image/png", png}}, std::nullopt);
}

void WatchedClipboard::writeFileUrl(const QString& localPath) {
    const QByteArray url = QUrl::fromLocalFile(localPath).toEncoded();
    // What file managers read when a file is pasted.
    put(Content{{"text/uri-list", url + "\r\n"}, {"x-special/gnome-copied-files", "copy\n" + url}},
        std::nullopt);
}
