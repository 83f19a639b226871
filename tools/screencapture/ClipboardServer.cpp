/*
 * Puts a PNG on the X11 CLIPBOARD from a separate long-lived process. handOverToClipboardServer
 * starts the current executable again with kServeClipboardOption, writes the PNG to its standard
 * input, then waits for "ready" on a second pipe. runClipboardServer in that process reads the
 * PNG, takes the selection through SelectionOwner and answers requests until the selection is lost
 * and its transfers have ended. SelectionOwner answers TARGETS, TIMESTAMP and image/png, and sends
 * PNGs larger than kChunkSize by INCR, tracking each transfer by requestor window and property.
 * takeClipboard must succeed before serve is called.
 */
#include "ClipboardServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "ExitStatus.h"
#include "XcbReply.h"

extern char** environ;

namespace screencapture {

namespace {

// The parent compares all of its bytes, the newline included.
constexpr char kReady[] = "ready\n";

// Larger PNGs go out in pieces of this size (the ICCCM INCR protocol); every X server accepts a
// property this big in one request, with or without BIG-REQUESTS.
constexpr qsizetype kChunkSize = 192 * 1024;

// After losing the selection, transfers already under way still get this long to finish.
constexpr int kDrainTimeoutMs = 5000;

// Partial writes continue from where they stopped, and EINTR retries. Any other error, or a write
// of zero bytes, returns false.
bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Reads until end of file; a read error ends the loop like end of file and returns what was read
// so far.
QByteArray readAll(int fd) {
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, count);
    }
}

// Owns one descriptor, with -1 meaning none; it is closed on reset or destruction. Copying is
// deleted, so the descriptor is closed exactly once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Pipe() {
        int fds[2];
        // Both ends are close-on-exec, so the spawned server inherits only the copies that dup2
        // places on its standard input and output, because dup2 does not carry the flag over.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw CaptureError(std::string("cannot create a pipe: ") + std::strerror(errno));
        }
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    FileDescriptor read;
    FileDescriptor write;
};

pid_t spawnServer(int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // The child starts with no signals blocked, and SIGPIPE goes back to its default action
    // whatever the caller had set.
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own session: closing the terminal or the caller's process group leaves it running.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // posix_spawn takes non-const argument strings, hence writable copies of the name and the
    // option.
    char name[] = "tallyhand-screencapture";
    char option[sizeof kServeClipboardOption];
    std::memcpy(option, kServeClipboardOption, sizeof option);
    char* argv[] = {name, option, nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so strerror is given status.
    const int status = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) {
        throw CaptureError(std::string("cannot start the clipboard server: ") +
                           std::strerror(status));
    }
    return pid;
}

class SelectionOwner {
public:
    explicit SelectionOwner(QByteArray png) : png_(std::move(png)) {}
    ~SelectionOwner() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
    }
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // Throws CaptureError.
    void takeClipboard();
    void serve();

private:
    // offset counts the PNG bytes already sent to this requestor's property.
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        qsizetype offset;
    };

    xcb_timestamp_t serverTime();
    bool provide(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void answer(const xcb_selection_request_event_t& request);
    void continueTransfer(const xcb_property_notify_event_t& event);
    void dropTransfersTo(xcb_window_t requestor);
    void handle(xcb_generic_event_t* event);

    QByteArray png_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    // The time of taking ownership; requests stamped earlier than this are refused.
    xcb_timestamp_t ownedSince_ = XCB_CURRENT_TIME;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t timestamp_ = XCB_ATOM_NONE;
    xcb_atom_t pngType_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    // Set when another client takes the CLIPBOARD. From then on new requests are refused and serve
    // only waits for open transfers.
    bool lost_ = false;
    std::vector<Transfer> transfers_;
};

// Selection ownership needs a real server time, which a property change on our own window
// reports back.
xcb_timestamp_t SelectionOwner::serverTime() {
    // Appending zero bytes changes nothing but still produces a PropertyNotify carrying the
    // server's time. Our window selects PROPERTY_CHANGE for exactly this.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection_);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
        const bool ours = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                          reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window_;
        const xcb_timestamp_t time =
            ours ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
        std::free(event);
        if (ours) {
            return time;
        }
    }
    // xcb_wait_for_event returns null only once the connection has failed.
    throw CaptureError("lost the X connection");
}

void SelectionOwner::takeClipboard() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        throw CaptureError("no X display for the clipboard");
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A 1×1 input-only window that is never mapped; it exists to own the selection and receive
    // events.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // Lets tools (and tests) tell which process holds the clipboard.
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                        internAtom(connection_, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    clipboard_ = internAtom(connection_, "CLIPBOARD");
    targets_ = internAtom(connection_, "TARGETS");
    timestamp_ = internAtom(connection_, "TIMESTAMP");
    pngType_ = internAtom(connection_, "image/png");
    incr_ = internAtom(connection_, "INCR");

    ownedSince_ = serverTime();
    xcb_set_selection_owner(connection_, window_, clipboard_, ownedSince_);
    // Setting the owner has no reply, so reading the owner back is the only way to tell whether
    // the ownership took effect.
    auto owner = takeReply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    if (!owner || owner->owner != window_) {
        throw CaptureError("another program holds on to the clipboard");
    }
}

// Returns whether the requested property was written; false makes answer refuse the request with
// property None.
bool SelectionOwner::provide(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    if (request.selection != clipboard_ || lost_ ||
        (request.time != XCB_CURRENT_TIME && request.time < ownedSince_)) {
        return false;
    }
    if (request.target == targets_) {
        const xcb_atom_t targets[] = {targets_, timestamp_, pngType_};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, 3, targets);
        return true;
    }
    if (request.target == timestamp_) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_INTEGER, 32, 1, &ownedSince_);
        return true;
    }
    if (request.target != pngType_) {
        return false;
    }
    // A PNG of up to 196,608 bytes goes out in one property change.
    if (png_.size() <= kChunkSize) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            pngType_, 8, static_cast<uint32_t>(png_.size()), png_.constData());
        return true;
    }
    // INCR: announce the size; each time the requestor deletes the property, the next piece
    // follows; an empty piece ends the transfer.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The requestor's deletions of the property reach us only after we select PropertyChange on
    // its window.
    xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = static_cast<uint32_t>(png_.size());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32,
                        1, &size);
    // Transfers to the same window on different properties are tracked separately.
    transfers_.push_back({request.requestor, property, 0});
    return true;
}

void SelectionOwner::answer(const xcb_selection_request_event_t& request) {
    // Clients older than ICCCM 2 ask without a property; the target's name serves then.
    const xcb_atom_t property =
        request.property == XCB_ATOM_NONE ? request.target : request.property;
    const bool provided = provide(request, property);

    // send_event copies a full 32-byte event.
    char buffer[32] = {};
    auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(buffer);
    notify->response_type = XCB_SELECTION_NOTIFY;
    notify->time = request.time;
    notify->requestor = request.requestor;
    notify->selection = request.selection;
    notify->target = request.target;
    notify->property = provided ? property : xcb_atom_t(XCB_ATOM_NONE);
    // With an empty event mask the X server delivers the event to the client that created the
    // requestor window.
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    xcb_flush(connection_);
}

void SelectionOwner::continueTransfer(const xcb_property_notify_event_t& event) {
    if (event.state != XCB_PROPERTY_DELETE) {
        return;
    }
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->requestor != event.window || it->property != event.atom) {
            continue;
        }
        // For a 512,000-byte PNG the pieces are 196,608, 196,608 and 118,784 bytes, then 0.
        const qsizetype piece = std::min(kChunkSize, png_.size() - it->offset);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, it->requestor, it->property,
                            pngType_, 8, static_cast<uint32_t>(piece),
                            png_.constData() + it->offset);
        it->offset += piece;
        // The empty piece has already been written above; it is the end marker the requestor waits
        // for.
        if (piece == 0) {
            const xcb_window_t requestor = it->requestor;
            transfers_.erase(it);
            const bool stillListening =
                std::any_of(transfers_.begin(), transfers_.end(),
                            [&](const Transfer& other) { return other.requestor == requestor; });
            // The event selection is dropped only when no other transfer still uses that window.
            if (!stillListening) {
                const uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &noEvents);
            }
        }
        // At most one transfer matches a window and property, so the loop stops after it.
        xcb_flush(connection_);
        return;
    }
}

void SelectionOwner::dropTransfersTo(xcb_window_t requestor) {
    std::erase_if(transfers_,
                  [&](const Transfer& transfer) { return transfer.requestor == requestor; });
}

void SelectionOwner::handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
        case 0:  // an error: a requestor that went away mid-transfer
            // An error that names no requestor window matches no transfer and drops nothing.
            dropTransfersTo(reinterpret_cast<xcb_generic_error_t*>(event)->resource_id);
            break;
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_PROPERTY_NOTIFY:
            continueTransfer(*reinterpret_cast<xcb_property_notify_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard_) {
                // A SelectionClear for any other selection is ignored.
                lost_ = true;
            }
            break;
        default:
            break;
    }
}

void SelectionOwner::serve() {
    const int fd = xcb_get_file_descriptor(connection_);
    for (;;) {
        // Events xcb has already read into its queue do not make the descriptor readable, so the
        // queue is emptied before each poll.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
        // After losing the selection the server stops as soon as no transfer remains.
        if (xcb_connection_has_error(connection_) || (lost_ && transfers_.empty())) {
            return;
        }
        pollfd readable{fd, POLLIN, 0};
        // Before losing the selection it waits without limit. After that each wait is capped at
        // kDrainTimeoutMs, and the cap starts over with every wake-up.
        const int ready = ::poll(&readable, 1, lost_ ? kDrainTimeoutMs : -1);
        if (ready == 0) {
            return;  // a requestor stopped reading its transfer
        }
        if (ready < 0 && errno != EINTR) {
            return;
        }
    }
}

}  // namespace

// Throws CaptureError if the server does not report ready within kReadyTimeoutMs.
void handOverToClipboardServer(const QByteArray& png) {
    Pipe data;
    Pipe ready;
    const pid_t pid = spawnServer(data.read.get(), ready.write.get());
    // Closing the parent's copies of the child's ends lets the child see end of file on its input,
    // and lets reads of the ready pipe return 0 if the child exits.
    data.read.reset();
    ready.write.reset();

    // A server that dies early must not take this process down with SIGPIPE.
    // (A failed write needs no check of its own: that server never reports "ready".)
    std::signal(SIGPIPE, SIG_IGN);
    writeAll(data.write.get(), png.constData(), png.size());
    // Closing the data pipe is the end of input that readAll in the server waits for.
    data.write.reset();

    // Taking the clipboard is a few round trips to the X server; a server that is still silent
    // after this long is stuck.
    constexpr int kReadyTimeoutMs = 10000;
    char answer[sizeof kReady] = {};
    qsizetype received = 0;
    pollfd readable{ready.read.get(), POLLIN, 0};
    // Waits for the six bytes of "ready\n"; a read that gets no data, a poll error, or a silent
    // kReadyTimeoutMs ends the wait early.
    while (received < qsizetype(sizeof kReady) - 1 && ::poll(&readable, 1, kReadyTimeoutMs) > 0) {
        const ssize_t count = ::read(ready.read.get(), answer + received,
                                     sizeof kReady - 1 - static_cast<size_t>(received));
        if (count <= 0) {
            break;
        }
        received += count;
    }
    // answer is zeroed and one byte longer than the reply, so it stays NUL-terminated; a short or
    // different reply fails this comparison.
    if (std::strcmp(answer, kReady) != 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        throw CaptureError("could not put the PNG on the clipboard");
    }
}

int runClipboardServer() {
    // Nothing the parent left open (its X connection above all) may outlive it here.
    ::close_range(3, ~0u, 0);
    // Blocks until the parent closes its end of the data pipe.
    const QByteArray png = readAll(STDIN_FILENO);
    if (png.isEmpty()) {
        std::cerr << "tallyhand-screencapture: no PNG to serve\n";
        return Failed;
    }
    try {
        SelectionOwner owner(png);
        owner.takeClipboard();
        // Detach from the caller's pipes before reporting, so nobody waits on them for us.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Standard output is still the ready pipe here, and "ready" is sent only after
        // takeClipboard has succeeded.
        writeAll(STDOUT_FILENO, kReady, sizeof kReady - 1);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
        // serve returns on a broken connection, on a finished drain or on a drain timeout, and
        // each of these counts as Captured.
        owner.serve();
        return Captured;
    } catch (const CaptureError& error) {
        // Errors from takeClipboard occur before standard error is redirected, so they still reach
        // the caller's standard error.
        std::cerr << "tallyhand-screencapture: " << error.what() << '\n';
        return Failed;
    }
}

}  // namespace screencapture
