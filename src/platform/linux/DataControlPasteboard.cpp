/*
 * Reads and writes the Wayland clipboard through the wlr data-control protocol, without needing a
 * window. connect() binds a seat and the data-control manager, creates a device and starts
 * serving. serve() then runs the Wayland event loop, in which the C listener callbacks below
 * forward into Session: announced offers are collected with their types, each new selection is
 * read and handed to the owner, and publish() places content on the clipboard as a source whose
 * send callback answers paste requests. Content published here carries kOwnMarker, so its return
 * as the selection is not reported a second time.
 */
#include "platform/linux/DataControlPasteboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// Offered with everything we put on the clipboard, so our own selection is known as ours.
constexpr const char* kOwnMarker = "application/x-tallyhand-own";

}  // namespace

// The Wayland objects, used on the serving thread only once it runs.
struct DataControlPasteboard::Session {
    // The pasteboard that receives found(); the constructor sets it once the session has been
    // handed over.
    DataControlPasteboard* owner = nullptr;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    // Every offer the compositor announced and that has not been destroyed yet, with the MIME
    // types it listed; an entry exists even before its first type arrives.
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;  // with their types
    // The content of every source published here that the compositor has not cancelled, looked up
    // by send() when another program pastes.
    std::map<zwlr_data_control_source_v1*, Content> sources;

    // Destroys child objects before the objects they came from and disconnects the display last;
    // this also runs on a half-built session when connect() gives up.
    ~Session() {
        dropOffers();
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
    }

    // Asks the program holding the clipboard for `type` and reads its answer.
    Offered receive(zwlr_data_control_offer_v1* offer, const char* type, size_t limit) {
        int pipe[2];
        // Each transfer gets a fresh pipe; O_CLOEXEC keeps its ends out of spawned programs. When
        // no pipe can be made, nothing is read.
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return {};
        }
        // The clipboard owner writes into pipe[1]. The flush sends the request now rather than on
        // the next loop turn, and closing our copy of the write end lets the read end reach
        // end-of-file once the owner closes its own.
        zwlr_data_control_offer_v1_receive(offer, type, pipe[1]);
        wl_display_flush(display);
        ::close(pipe[1]);
        return readTransfer(pipe[0], limit);
    }

    void onSelection(zwlr_data_control_offer_v1* offer) {
        // The types are copied because dropOffers() below destroys the map entry. A null offer
        // means the clipboard was emptied; the empty list then reports empty, non-secret text.
        const std::vector<std::string> types = offer ? offers[offer] : std::vector<std::string>{};
        const auto offered = [&types](const char* type) {
            return std::find(types.begin(), types.end(), type) != types.end();
        };
        // Our own publication has come back as the selection.
        if (offered(kOwnMarker)) {
            dropOffers();
            return;  // counted when it was written
        }
        bool secret = false;
        Offered text;
        if (offer != nullptr && offered(kSecretHint)) {
            // A program that marks its content as secret sends the word under kSecretHint, read
            // here with a 64-byte cap; any other value, or a failed read, counts as not secret.
            secret = receive(offer, kSecretHint, 64).bytes.value_or(QByteArray()) == "secret";
        }
        // The first entry of kTextTypes, in that order, that the offer lists is read. A secret
        // selection is never read, so only the flag reaches the owner.
        for (const char* type : kTextTypes) {
            if (offer != nullptr && !secret && offered(type)) {
                text = receive(offer, type, kTextLimit);
                break;
            }
        }
        // All offers are released before reporting, including those announced for selections that
        // never became current.
        dropOffers();
        owner->found(text, secret);
    }

    // Destroys every pending offer proxy and forgets it.
    void dropOffers() {
        for (auto& [offer, types] : offers) {
            zwlr_data_control_offer_v1_destroy(offer);
        }
        offers.clear();
    }

    void publish(Content content);
};

namespace {

using Session = DataControlPasteboard::Session;

// Called once for each MIME type the offer carries, before the selection event that makes the
// offer current.
void offerType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
    static_cast<Session*>(data)->offers[offer].emplace_back(type);
}
const zwlr_data_control_offer_v1_listener kOfferListener = {offerType};

void dataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    // Creating the entry here means an offer is tracked, and destroyed later, even if it lists no
    // types.
    static_cast<Session*>(data)->offers[offer];
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, data);
}
void selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    static_cast<Session*>(data)->onSelection(offer);
}
// The compositor has withdrawn the device. Nulling the pointer turns publish() into a no-op and
// keeps the destructor from destroying the device a second time.
void finished(void* data, zwlr_data_control_device_v1* device) {
    zwlr_data_control_device_v1_destroy(device);
    static_cast<Session*>(data)->device = nullptr;
}
// Primary-selection offers are not used. Releasing all offers here also discards the one just
// announced for it.
void primarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {
    static_cast<Session*>(data)->dropOffers();
}
const zwlr_data_control_device_v1_listener kDeviceListener = {dataOffer, selection, finished,
                                                              primarySelection};

// Answers a paste by writing the bytes stored for the requested type. A type not in the content,
// such as kOwnMarker, gets an empty transfer.
void send(void* data, zwlr_data_control_source_v1* source, const char* type, int fd) {
    const WatchedClipboard::Content& content = static_cast<Session*>(data)->sources[source];
    const auto found = content.find(type);
    writeTransfer(fd, found == content.end() ? QByteArray() : found->second);
}
// Another program took the clipboard, or a newer source published here replaced this one, so its
// content is no longer needed.
void cancelled(void* data, zwlr_data_control_source_v1* source) {
    static_cast<Session*>(data)->sources.erase(source);
    zwlr_data_control_source_v1_destroy(source);
}
const zwlr_data_control_source_v1_listener kSourceListener = {send, cancelled};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* session = static_cast<Session*>(data);
    // Binds only the first seat announced, and binds the data-control manager at version 1.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && session->seat == nullptr) {
        session->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        session->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}
// Removed globals are ignored.
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemoved};

}  // namespace

// Every type is offered, then kOwnMarker, before set_selection, so the selection carries them all.
// The content is stored under its source so that send() can answer. The requests go out at
// serve()'s next flush.
void DataControlPasteboard::Session::publish(Content content) {
    if (device == nullptr) {
        return;  // the compositor withdrew data-control
    }
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, this);
    for (const auto& [type, bytes] : content) {
        zwlr_data_control_source_v1_offer(source, type.c_str());
    }
    zwlr_data_control_source_v1_offer(source, kOwnMarker);
    sources[source] = std::move(content);
    zwlr_data_control_device_v1_set_selection(device, source);
}

std::shared_ptr<DataControlPasteboard> DataControlPasteboard::connect() {
    auto session = std::make_unique<Session>();
    // A null name connects to the display named by the environment (WAYLAND_DISPLAY).
    session->display = wl_display_connect(nullptr);
    if (session->display == nullptr) {
        return nullptr;
    }
    session->registry = wl_display_get_registry(session->display);
    wl_registry_add_listener(session->registry, &kRegistryListener, session.get());
    // The roundtrip makes the compositor announce its globals to global() above; without a seat or
    // a manager there is nothing to watch. Returning here lets the unique_ptr destroy whatever was
    // already bound.
    if (wl_display_roundtrip(session->display) < 0 || session->seat == nullptr ||
        session->manager == nullptr) {
        return nullptr;
    }
    session->device = zwlr_data_control_manager_v1_get_data_device(session->manager, session->seat);
    // From here on, the device's listener feeds the session, starting with the current selection.
    zwlr_data_control_device_v1_add_listener(session->device, &kDeviceListener, session.get());
    std::shared_ptr<DataControlPasteboard> clipboard(new DataControlPasteboard(std::move(session)));
    clipboard->startServing();
    return clipboard;
}

DataControlPasteboard::DataControlPasteboard(std::unique_ptr<Session> session)
    : m_session(std::move(session)) {
    // Lets the session report selections back through found().
    m_session->owner = this;
}

DataControlPasteboard::~DataControlPasteboard() {
    // stopServing() runs in the destructor's body, so it runs before the member m_session and its
    // Wayland objects are destroyed.
    stopServing();
}

void DataControlPasteboard::serve() {
    wl_display* display = m_session->display;
    const int displayFd = wl_display_get_fd(display);
    for (;;) {
        // prepare_read refuses while events are queued, so those events are dispatched first. Once
        // it succeeds, every path must call either read_events or cancel_read.
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        // Sends the requests made while dispatching, such as an offer's receive, before the thread
        // sleeps.
        wl_display_flush(display);
        pollfd fds[2] = {{displayFd, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
        // Only a poll failure other than EINTR ends serving, and the prepared read is cancelled
        // first.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) {
                return;  // the compositor is gone
            }
        } else {
            // There is nothing to read from the compositor, so the prepared read is released.
            wl_display_cancel_read(display);
        }
        // A dispatch error, or a socket that failed or hung up, ends serving.
        if (wl_display_dispatch_pending(display) < 0 ||
            (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            return;
        }
        // When woken through wakeFd(), publishes each content handed over by takeRequests through
        // the session on this thread; a false return ends serving.
        if ((fds[1].revents & POLLIN) != 0 &&
            !takeRequests([this](Content content) { m_session->publish(std::move(content)); })) {
            return;
        }
    }
}
