// tallyhand-test-secret-copy TEXT: copies TEXT the way a password manager does on a Wayland
// desktop with data-control: as plain text together with "x-kde-passwordManagerHint" = "secret".
// Serves the clipboard until another program takes it or 20 s have passed.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// State reached by every callback through the user-data pointer: the bound seat and manager, the
// text to serve, and a flag set when the selection is taken over.
struct Copy {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::string text;
    bool cancelled = false;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* copy = static_cast<Copy*>(data);
    // Only the first advertised seat is bound, and later seats are ignored; if the manager is
    // advertised more than once, the last one wins.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !copy->seat) {
        copy->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        copy->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}
// Removed globals are ignored for the at most 20 s this program runs.
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemoved};

// Called for each paste with the MIME type asked for and a file descriptor to write into. The hint
// type gets "secret" and every other offered type gets the text. Closing the descriptor marks the
// end of the data for the reader.
void send(void* data, zwlr_data_control_source_v1*, const char* type, int fd) {
    const auto* copy = static_cast<Copy*>(data);
    const std::string bytes =
        std::strcmp(type, "x-kde-passwordManagerHint") == 0 ? std::string("secret") : copy->text;
    [[maybe_unused]] const ssize_t written = write(fd, bytes.data(), bytes.size());
    close(fd);
}
// Set when another client takes the selection, which ends the serving loop.
void cancelled(void* data, zwlr_data_control_source_v1*) {
    static_cast<Copy*>(data)->cancelled = true;
}
const zwlr_data_control_source_v1_listener kSourceListener = {send, cancelled};

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means a usage error and 1 means the desktop lacks what is needed.
    if (argc != 2) {
        std::fputs("usage: tallyhand-test-secret-copy TEXT\n", stderr);
        return 2;
    }
    Copy copy;
    copy.text = argv[1];
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("tallyhand-test-secret-copy: no Wayland display\n", stderr);
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &copy);
    // The roundtrip makes the compositor announce its globals and lets global() bind them before
    // they are checked.
    wl_display_roundtrip(display);
    if (!copy.manager || !copy.seat) {
        std::fputs("tallyhand-test-secret-copy: no data-control here\n", stderr);
        return 1;
    }
    zwlr_data_control_device_v1* device =
        zwlr_data_control_manager_v1_get_data_device(copy.manager, copy.seat);
    zwlr_data_control_source_v1* source =
        zwlr_data_control_manager_v1_create_data_source(copy.manager);
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &copy);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "x-kde-passwordManagerHint");
    zwlr_data_control_device_v1_set_selection(device, source);
    // A second roundtrip makes sure the compositor has handled set_selection before "copied" is
    // printed, so a waiting test can paste at once.
    wl_display_roundtrip(display);
    std::puts("copied");
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Pending requests are flushed before each poll. The 100 ms poll timeout rechecks the deadline
    // about ten times a second, and dispatch runs only when events are readable. A dispatch error,
    // such as a lost connection, ends the loop.
    while (!copy.cancelled && std::chrono::steady_clock::now() < end) {
        wl_display_flush(display);
        pollfd events{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&events, 1, 100) > 0 && wl_display_dispatch(display) < 0) {
            break;
        }
    }
    // The source is destroyed while the connection is still open, then the connection is closed.
    zwlr_data_control_source_v1_destroy(source);
    wl_display_disconnect(display);
    return 0;
}
