/*
 * Starts a private Xvfb server and connects to it over XCB. It then puts up windows whose pixels a
 * test chooses and keeps screen_ as a mirror of what they should show on the black root. The
 * constructor sets startError_ and returns early on any failure, so later calls assume
 * startError() was checked empty. XCB buffers requests, so sync() forces a round trip after each
 * change; a capture tool started next then sees the finished state.
 */
#include "XvfbDesktop.h"

#include <cstdlib>
#include <cstring>

#include <QPainter>

#include "XcbReply.h"

using screencapture::takeReply;

// screen_ starts black to match the root, which -br also keeps black.
XvfbDesktop::XvfbDesktop(QSize size) : screen_(size, QImage::Format_RGB32) {
    screen_.fill(Qt::black);
    // -displayfd picks a free display number and reports it once the server accepts clients.
    server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-br")});
    // Waits in steps of up to 10 s for one whole line on standard output, where -displayfd 1 sends
    // the number. Ten seconds of silence or an exit end the wait with nothing to read.
    while (server_.waitForReadyRead(10000) && !server_.canReadLine()) {
    }
    const QByteArray number = server_.readLine().trimmed();
    // An empty line means the server died or never reported, so its standard error becomes the
    // reason.
    if (number.isEmpty()) {
        startError_ = QStringLiteral("Xvfb did not start: ") +
                      QString::fromLocal8Bit(server_.readAllStandardError());
        return;
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
    // xcb_connect returns a connection object even on failure, so the error is checked separately
    // and the destructor still disconnects it.
    connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        startError_ = QStringLiteral("cannot connect to Xvfb at ") + display_;
        return;
    }
    // root_ points into setup data owned by connection_ and stays valid until disconnect.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XvfbDesktop::~XvfbDesktop() {
    if (connection_) {
        xcb_disconnect(connection_);
    }
    server_.terminate();
    server_.waitForFinished(5000);
}

QProcessEnvironment XvfbDesktop::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    return environment;
}

xcb_atom_t XvfbDesktop::atom(const char* name) const {
    return screencapture::internAtom(connection_, name);
}

// Its reply comes only after the server has handled every earlier request; a failed request gives
// a null reply, which free accepts.
void XvfbDesktop::sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

xcb_window_t XvfbDesktop::showWindow(QPoint position, const QImage& content) {
    const QImage pixels = content.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<uint16_t>(pixels.width());
    const auto height = static_cast<uint16_t>(pixels.height());

    // The pixels become the window's background, which the server paints by itself.
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, root_->root_depth, pixmap, root_->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
    // In strips, each well under the core protocol's request size limit.
    const int rowsPerStrip = std::max(1, 200000 / int(pixels.bytesPerLine()));
    for (int y = 0; y < height; y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, height - y);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width,
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, root_->root_depth,
                      static_cast<uint32_t>(rows * pixels.bytesPerLine()), pixels.constScanLine(y));
    }
    xcb_free_gc(connection_, gc);

    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_->root,
                      static_cast<int16_t>(position.x()), static_cast<int16_t>(position.y()), width,
                      height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, root_->root_visual,
                      XCB_CW_BACK_PIXMAP, &pixmap);
    // The window keeps its own reference to its background, so the pixmap id can go at once.
    xcb_free_pixmap(connection_, pixmap);
    xcb_map_window(connection_, window);
    sync();

    // Each new window maps above the earlier ones, so painting in call order keeps screen_ in
    // stacking order.
    QPainter painter(&screen_);
    painter.drawImage(position, pixels);
    return window;
}

void XvfbDesktop::setCardinals(xcb_window_t window, const char* property, const char* type,
                               const std::vector<uint32_t>& values) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 32,
                        static_cast<uint32_t>(values.size()), values.data());
    sync();
}

xcb_window_t XvfbDesktop::clipboardOwner() const {
    const auto reply = takeReply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom("CLIPBOARD")), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t XvfbDesktop::takeClipboard() {
    // One 1x1 input-only window is made on the first call and reused afterwards.
    if (!clipboardWindow_) {
        clipboardWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, clipboardWindow_, root_->root, 0, 0, 1,
                          1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    xcb_set_selection_owner(connection_, clipboardWindow_, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    sync();
    return clipboardWindow_;
}

uint32_t XvfbDesktop::windowPid(xcb_window_t window) const {
    const auto reply = takeReply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // Asks for one 32-bit item; the length is in bytes, so a missing property, another type or an
    // empty value all give 0.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return 0;
    }
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}
