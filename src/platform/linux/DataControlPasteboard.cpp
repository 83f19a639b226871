#include "platform/linux/DataControlPasteboard.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

using namespace std::chrono_literals;
using Content = std::map<std::string, QByteArray>;  // MIME type → bytes

// Plain text under the names programs use for it, the preferred first.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"};
constexpr const char* kSecretHint = "x-kde-passwordManagerHint";
// Offered with everything we put on the clipboard, so our own selection is known as ours.
constexpr const char* kOwnMarker = "application/x-tallyhand-own";

// A copied text larger than this is not a clipboard entry anyone wants uploaded.
constexpr size_t kTextLimit = 4 << 20;
// A program that never writes (or never reads) what it asked for cannot hold us longer.
constexpr auto kTransferTimeLimit = 2s;

int remainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads what another program writes into `fd` until it closes it, the limit is passed (nothing
// then) or the time is up (nothing then either). Closes `fd`.
std::optional<QByteArray> readAll(int fd, size_t limit) {
    const auto deadline = std::chrono::steady_clock::now() + kTransferTimeLimit;
    QByteArray bytes;
    char buffer[65536];
    std::optional<QByteArray> result;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, remainingMilliseconds(deadline)) <= 0) {
            break;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            result = std::move(bytes);
            break;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            break;
        }
        if (static_cast<size_t>(bytes.size()) + static_cast<size_t>(got) > limit) {
            break;
        }
        bytes.append(buffer, got);
    }
    ::close(fd);
    return result;
}

// Writes `bytes` into `fd` for another program, within the time limit. Closes `fd`.
void writeAll(int fd, const QByteArray& bytes) {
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

}  // namespace

// The Wayland side, served on a thread of its own, and what it found, shared with the UI thread.
struct DataControlPasteboard::Session {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;  // with their types
    std::map<zwlr_data_control_source_v1*, Content> sources;
    int wake[2] = {-1, -1};
    std::thread thread;
    bool first = true;  // the selection found at connection is no change

    mutable std::mutex mutex;
    qint64 changeCount = 0;
    std::optional<QString> text;
    bool secret = false;
    Content own;                     // what we put on the clipboard last
    std::optional<Content> pending;  // to be put there by the thread
    bool quit = false;

    ~Session() {
        if (thread.joinable()) {
            {
                const std::lock_guard lock(mutex);
                quit = true;
            }
            wakeUp();
            thread.join();
        }
        for (auto& [offer, types] : offers) {
            zwlr_data_control_offer_v1_destroy(offer);
        }
        for (auto& [source, content] : sources) {
            zwlr_data_control_source_v1_destroy(source);
        }
        if (device != nullptr) {
            zwlr_data_control_device_v1_destroy(device);
        }
        if (manager != nullptr) {
            zwlr_data_control_manager_v1_destroy(manager);
        }
        if (seat != nullptr) {
            wl_seat_destroy(seat);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (display != nullptr) {
            wl_display_disconnect(display);
        }
        for (int fd : wake) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void wakeUp() const {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake[1], &byte, 1);
    }

    // Asks the program holding the clipboard for `type` and reads its answer.
    std::optional<QByteArray> receive(zwlr_data_control_offer_v1* offer, const char* type,
                                      size_t limit) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return std::nullopt;
        }
        zwlr_data_control_offer_v1_receive(offer, type, pipe[1]);
        wl_display_flush(display);
        ::close(pipe[1]);
        return readAll(pipe[0], limit);
    }

    void onSelection(zwlr_data_control_offer_v1* offer) {
        const std::vector<std::string> types = offer ? offers[offer] : std::vector<std::string>{};
        const auto offered = [&types](const char* type) {
            return std::find(types.begin(), types.end(), type) != types.end();
        };
        const bool wasFirst = std::exchange(first, false);
        if (offered(kOwnMarker)) {
            dropOffers();
            return;  // counted when it was written
        }
        bool isSecret = false;
        std::optional<QString> found;
        if (offer != nullptr && offered(kSecretHint)) {
            isSecret = receive(offer, kSecretHint, 64).value_or(QByteArray()) == "secret";
        }
        for (const char* type : kTextTypes) {
            if (offer != nullptr && !isSecret && offered(type)) {
                if (const std::optional<QByteArray> bytes = receive(offer, type, kTextLimit)) {
                    found = QString::fromUtf8(*bytes);
                }
                break;
            }
        }
        dropOffers();
        const std::lock_guard lock(mutex);
        text = std::move(found);
        secret = isSecret;
        own.clear();
        if (!wasFirst) {
            ++changeCount;
        }
    }

    void dropOffers() {
        for (auto& [offer, types] : offers) {
            zwlr_data_control_offer_v1_destroy(offer);
        }
        offers.clear();
    }

    void publish(Content content) {
        if (device == nullptr) {
            return;  // the compositor withdrew data-control
        }
        zwlr_data_control_source_v1* source =
            zwlr_data_control_manager_v1_create_data_source(manager);
        zwlr_data_control_source_v1_add_listener(source, &kSourceListener, this);
        for (const auto& [type, bytes] : content) {
            zwlr_data_control_source_v1_offer(source, type.c_str());
        }
        zwlr_data_control_source_v1_offer(source, kOwnMarker);
        sources[source] = std::move(content);
        zwlr_data_control_device_v1_set_selection(device, source);
    }

    void run() {
        const int displayFd = wl_display_get_fd(display);
        for (;;) {
            while (wl_display_prepare_read(display) != 0) {
                wl_display_dispatch_pending(display);
            }
            wl_display_flush(display);
            pollfd fds[2] = {{displayFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                wl_display_cancel_read(display);
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(display) < 0) {
                    return;  // the compositor is gone
                }
            } else {
                wl_display_cancel_read(display);
            }
            if (wl_display_dispatch_pending(display) < 0 ||
                (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                char drained[64];
                [[maybe_unused]] const ssize_t ignored = ::read(wake[0], drained, sizeof drained);
                std::optional<Content> content;
                {
                    const std::lock_guard lock(mutex);
                    if (quit) {
                        return;
                    }
                    content = std::exchange(pending, std::nullopt);
                }
                if (content) {
                    publish(std::move(*content));
                }
            }
        }
    }

    static const zwlr_data_control_source_v1_listener kSourceListener;
};

namespace {

using Session = DataControlPasteboard::Session;

void offerType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
    static_cast<Session*>(data)->offers[offer].emplace_back(type);
}
const zwlr_data_control_offer_v1_listener kOfferListener = {offerType};

void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    static_cast<Session*>(data)->offers[offer];
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, data);
}
void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    static_cast<Session*>(data)->onSelection(offer);
}
void finished(void* data, zwlr_data_control_device_v1* device) {
    auto* session = static_cast<Session*>(data);
    zwlr_data_control_device_v1_destroy(device);
    session->device = nullptr;
}
void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {
    static_cast<Session*>(data)->dropOffers();
}
const zwlr_data_control_device_v1_listener kDeviceListener = {dataOffer, selection, finished,
                                                              primarySelection};

void send(void* data, zwlr_data_control_source_v1* source, const char* type, int fd) {
    auto* session = static_cast<Session*>(data);
    const Content& content = session->sources[source];
    const auto found = content.find(type);
    writeAll(fd, found == content.end() ? QByteArray() : found->second);
}
void cancelled(void* data, zwlr_data_control_source_v1* source) {
    static_cast<Session*>(data)->sources.erase(source);
    zwlr_data_control_source_v1_destroy(source);
}

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* session = static_cast<Session*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && session->seat == nullptr) {
        session->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        session->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemoved};

}  // namespace

const zwlr_data_control_source_v1_listener DataControlPasteboard::Session::kSourceListener = {
    send, cancelled};

std::shared_ptr<DataControlPasteboard> DataControlPasteboard::connect() {
    auto session = std::make_unique<Session>();
    session->display = wl_display_connect(nullptr);
    if (session->display == nullptr) {
        return nullptr;
    }
    session->registry = wl_display_get_registry(session->display);
    wl_registry_add_listener(session->registry, &kRegistryListener, session.get());
    if (wl_display_roundtrip(session->display) < 0 || session->seat == nullptr ||
        session->manager == nullptr || ::pipe2(session->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return nullptr;
    }
    session->device = zwlr_data_control_manager_v1_get_data_device(session->manager, session->seat);
    zwlr_data_control_device_v1_add_listener(session->device, &kDeviceListener, session.get());
    Session* served = session.get();
    session->thread = std::thread([served] { served->run(); });
    return std::shared_ptr<DataControlPasteboard>(new DataControlPasteboard(std::move(session)));
}

DataControlPasteboard::DataControlPasteboard(std::unique_ptr<Session> session)
    : m_session(std::move(session)) {}

DataControlPasteboard::~DataControlPasteboard() = default;

qint64 DataControlPasteboard::changeCount() const {
    const std::lock_guard lock(m_session->mutex);
    return m_session->changeCount;
}

std::optional<QString> DataControlPasteboard::text() const {
    const std::lock_guard lock(m_session->mutex);
    return m_session->text;
}

bool DataControlPasteboard::isMarkedSecret() const {
    const std::lock_guard lock(m_session->mutex);
    return m_session->secret;
}

QByteArray DataControlPasteboard::pngData() const {
    const std::lock_guard lock(m_session->mutex);
    const auto found = m_session->own.find("image/png");
    return found == m_session->own.end() ? QByteArray() : found->second;
}

namespace {

// What a write puts on the clipboard, and the text it then holds.
void put(DataControlPasteboard::Session& session, Content content, std::optional<QString> text) {
    {
        const std::lock_guard lock(session.mutex);
        ++session.changeCount;
        session.text = std::move(text);
        session.secret = false;
        session.own = content;
        session.pending = std::move(content);
    }
    session.wakeUp();
}

}  // namespace

void DataControlPasteboard::writeText(const QString& text) {
    Content content;
    for (const char* type : kTextTypes) {
        content[type] = text.toUtf8();
    }
    put(*m_session, std::move(content), text);
}

void DataControlPasteboard::writeImage(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    put(*m_session, Content{{"image/png", png}}, std::nullopt);
}

void DataControlPasteboard::writeFileUrl(const QString& localPath) {
    const QByteArray url = QUrl::fromLocalFile(localPath).toEncoded();
    // What file managers read when a file is pasted.
    put(*m_session,
        Content{{"text/uri-list", url + "\r\n"}, {"x-special/gnome-copied-files", "copy\n" + url}},
        std::nullopt);
}
