/*
 * Reads the X root window over its own xcb connection: the constructor connects to $DISPLAY,
 * selects the screen that xcb_connect reports and interns the two atoms the window queries use.
 * grab() checks the root's pixmap format and visual, then fetches all root pixels in one GetImage
 * request and wraps the reply as a QImage. topLevelWindows() walks the root's children topmost
 * first and, for each viewable one, visibleWindowArea() finds the client below the frame through
 * findClient() and trims any _GTK_FRAME_EXTENTS margins. Each request blocks on its reply; outside
 * the constructor and grab(), a failed reply gives an empty or fallback result rather than an
 * error.
 */
#include "X11Desktop.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ExitStatus.h"
#include "XcbReply.h"

namespace screencapture {

namespace {

// Scans the visual list of every allowed depth for the id; nullptr when the screen lists no visual
// with it.
xcb_visualtype_t* findVisual(xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id) {
                return visuals.data;
            }
        }
    }
    return nullptr;
}

// The first pixmap format of that depth; nullptr when the server lists none.
const xcb_format_t* findPixmapFormat(const xcb_setup_t* setup, uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data;
        }
    }
    return nullptr;
}

}  // namespace

X11Desktop::X11Desktop() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        throw CaptureError("no X display: DISPLAY is not set");
    }
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        throw CaptureError(std::string("no X display: cannot open \"") + display + "\"");
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen the display string names; the rem check stops the walk at the end of the
    // list.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    screen_ = screens.data;
    // An atom that cannot be interned comes back as XCB_ATOM_NONE, so later lookups find no such
    // property.
    wmState_ = internAtom(connection_, "WM_STATE");
    frameExtents_ = internAtom(connection_, "_GTK_FRAME_EXTENTS");
}

X11Desktop::~X11Desktop() {
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

QRect X11Desktop::geometry() const {
    return QRect(0, 0, screen_->width_in_pixels, screen_->height_in_pixels);
}

QImage X11Desktop::grab() const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_format_t* format = findPixmapFormat(setup, screen_->root_depth);
    const xcb_visualtype_t* visual = findVisual(screen_, screen_->root_visual);
    // Every X server of today runs 24-bit colour in 32-bit pixels; anything else is refused
    // plainly rather than decoded wrongly.
    if (!format || !visual || format->bits_per_pixel != 32 || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        throw CaptureError("the X display uses a pixel format this tool does not read");
    }

    const QRect area = geometry();
    xcb_generic_error_t* error = nullptr;
    // The plane mask ~0u asks for every plane; sizes are cast to 16 bits, the width GetImage
    // takes.
    auto* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, 0,
                                          0, static_cast<uint16_t>(area.width()),
                                          static_cast<uint16_t>(area.height()), ~0u),
                            &error);
    if (!reply) {
        // A failed request hands out its error allocated with malloc; it is freed here.
        std::free(error);
        throw CaptureError("the X server refused to hand out the screen's pixels");
    }
    // Row bits are rounded up to a multiple of scanline_pad, then turned into bytes: width 1921
    // with pad 32 gives (61472 + 31) / 32 * 32 / 8 = 7684.
    const qsizetype stride =
        ((qsizetype(area.width()) * 32 + format->scanline_pad - 1) / format->scanline_pad) *
        format->scanline_pad / 8;
    // Without this check the image would read past the end of the reply's data.
    if (xcb_get_image_data_length(reply) < stride * area.height()) {
        std::free(reply);
        throw CaptureError("the X server sent a short screen image");
    }
    // The image reads the reply in place and frees it with its last copy.
    return QImage(
        xcb_get_image_data(reply), area.width(), area.height(), stride, QImage::Format_RGB32,
        [](void* data) { std::free(data); }, reply);
}

// The window that carries WM_STATE (the application's own) at or below a frame.
xcb_window_t X11Desktop::findClient(xcb_window_t window, int depth) const {
    // A length of 0 fetches only the property's type; a window without WM_STATE reports type NONE.
    auto state = takeReply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, wmState_, XCB_ATOM_ANY, 0, 0),
        nullptr));
    if (state && state->type != XCB_ATOM_NONE) {
        return window;
    }
    // The depth bounds the recursion; visibleWindowArea passes 2, so the frame, its children and
    // grandchildren are searched.
    if (depth == 0) {
        return XCB_WINDOW_NONE;
    }
    auto tree =
        takeReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Children are scanned top to bottom, so the topmost client under the frame is the one
    // returned.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (xcb_window_t client = findClient(children[i], depth - 1)) {
            return client;
        }
    }
    return XCB_WINDOW_NONE;
}

// A window's area including its border, in root coordinates.
QRect X11Desktop::outerGeometry(xcb_window_t window) const {
    auto geometry = takeReply(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    auto origin = takeReply(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    // The geometry's size excludes the border and the translated origin lies inside it: origin
    // (100,50), 200x100, border 1 gives (99,49) 202x102.
    const int border = geometry->border_width;
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

QRect X11Desktop::visibleWindowArea(xcb_window_t frame) const {
    const QRect outer = outerGeometry(frame);
    const xcb_window_t client = findClient(frame, 2);
    if (!client) {
        return outer;
    }
    auto extents = takeReply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, client, frameExtents_, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Four 32-bit cardinals take 16 bytes; any other length is ignored and the frame is used.
    if (!extents || xcb_get_property_value_length(extents.get()) != 16) {
        return outer;
    }
    // Client-side decorations draw their shadow inside the window; these margins are it.
    const auto* margin = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
    // Margins are left, right, top, bottom: a 500x400 client with 10, 10, 20, 30 shrinks to
    // 480x350 at (10,20) from its corner.
    const QRect inner = outerGeometry(client).adjusted(int(margin[0]), int(margin[2]),
                                                       -int(margin[1]), -int(margin[3]));
    // Intersecting with the frame keeps the result inside it; margins larger than the window fall
    // back to the frame.
    return inner.isValid() ? inner & outer : outer;
}

std::vector<QRect> X11Desktop::topLevelWindows() const {
    std::vector<QRect> windows;
    auto tree = takeReply(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const QRect desktop = geometry();
    // Children come bottom to top.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        auto attributes = takeReply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // Override-redirect windows are menus, tooltips and other tools' overlays.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->override_redirect || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        // Clipping to the desktop drops windows that lie wholly off the screens.
        const QRect area = visibleWindowArea(children[i]) & desktop;
        if (!area.isEmpty()) {
            windows.push_back(area);
        }
    }
    return windows;
}

}  // namespace screencapture
