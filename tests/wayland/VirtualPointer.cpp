// tallyhand-test-pointer: the pointer of a Wayland test session (sway has no input devices when
// headless), through the virtual-pointer protocol.
//   tallyhand-test-pointer drag X1 Y1 X2 Y2   left button down at (X1, Y1), moved to (X2, Y2)
//   tallyhand-test-pointer click X Y           a left click
// Positions are pixels of the first output. Exit status 0 when the compositor took it all.

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// State shared by the registry and output listeners and the motion and button helpers. width and
// height stay 0 until the output reports its current mode, and main treats a width of 0 or less as
// a failure.
struct Session {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    int width = 0;
    int height = 0;
};

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}
// Only the mode flagged as current sets the size; other modes the output lists are ignored.
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        auto* session = static_cast<Session*>(data);
        session->width = width;
        session->height = height;
    }
}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, int32_t) {}
// The two trailing null entries are for the name and description events of newer wl_output
// versions; with the output bound at version 2 they are never sent.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    nullptr,    nullptr};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* session = static_cast<Session*>(data);
    // Only the first seat and the first output are bound; a later virtual-pointer manager global
    // replaces an earlier one.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !session->seat) {
        session->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !session->output) {
        session->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(session->output, &kOutputListener, session);
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        session->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemoved};

// Event time in milliseconds of the steady clock, truncated to the protocol's 32 bits, so it wraps
// about every 49.7 days.
uint32_t now() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// motion_absolute passes the position together with the extent it is measured in, here the
// output's size; for example x = 960 with a width of 1920 is the middle of the output. The frame
// closes the event group, and the roundtrip returns only once the compositor has handled it.
void moveTo(Session& session, int x, int y) {
    zwlr_virtual_pointer_v1_motion_absolute(
        session.pointer, now(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
        static_cast<uint32_t>(session.width), static_cast<uint32_t>(session.height));
    zwlr_virtual_pointer_v1_frame(session.pointer);
    wl_display_roundtrip(session.display);
    pause(15);
}

// Presses or releases the left button, then waits longer than after a motion.
void button(Session& session, bool pressed) {
    zwlr_virtual_pointer_v1_button(
        session.pointer, now(), BTN_LEFT,
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(session.pointer);
    wl_display_roundtrip(session.display);
    pause(30);
}

int usage() {
    std::fputs("usage: tallyhand-test-pointer drag X1 Y1 X2 Y2 | click X Y\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // drag needs exactly four coordinates and click exactly two; anything else gets the usage text
    // and status 2.
    const bool drag = argc == 6 && std::strcmp(argv[1], "drag") == 0;
    const bool click = argc == 4 && std::strcmp(argv[1], "click") == 0;
    if (!drag && !click) {
        return usage();
    }
    // atoi gives 0 for text that is not a number, and no error is reported.
    const int x1 = std::atoi(argv[2]);
    const int y1 = std::atoi(argv[3]);
    // For a click the end point equals the start, and the motion loop below does not run.
    const int x2 = drag ? std::atoi(argv[4]) : x1;
    const int y2 = drag ? std::atoi(argv[5]) : y1;

    Session session;
    session.display = wl_display_connect(nullptr);
    if (!session.display) {
        std::fputs("tallyhand-test-pointer: no Wayland display\n", stderr);
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(session.display);
    wl_registry_add_listener(registry, &kRegistryListener, &session);
    // The first roundtrip delivers the globals, which binds the output; the second delivers the
    // mode events that this bind causes, so width and height are known before the check below.
    wl_display_roundtrip(session.display);
    wl_display_roundtrip(session.display);
    if (!session.manager || !session.output || session.width <= 0) {
        std::fputs("tallyhand-test-pointer: the compositor offers no virtual pointer\n", stderr);
        return 1;
    }
    session.pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(session.manager, session.seat);
    wl_display_roundtrip(session.display);
    // The new device gives the seat a pointer: clients need a moment to take it up.
    pause(300);

    moveTo(session, x1, y1);
    button(session, true);
    constexpr int kSteps = 10;
    // Integer steps from start to end. For example, a drag from (300, 200) to (700, 450) moves 40
    // and 25 per step: step 1 is (340, 225), and step 10 lands exactly on (700, 450).
    for (int step = 1; drag && step <= kSteps; ++step) {
        moveTo(session, x1 + (x2 - x1) * step / kSteps, y1 + (y2 - y1) * step / kSteps);
    }
    // The button is released at the last position, which is the end point of a drag or the click
    // point.
    button(session, false);
    pause(200);

    zwlr_virtual_pointer_v1_destroy(session.pointer);
    // A negative roundtrip means the connection failed, for instance through a protocol error
    // caused by an earlier request, so status 0 shows that the compositor accepted every request.
    const int status = wl_display_roundtrip(session.display) < 0 ? 1 : 0;
    wl_display_disconnect(session.display);
    return status;
}
