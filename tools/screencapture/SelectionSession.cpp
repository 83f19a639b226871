#include "SelectionSession.h"

#include <iostream>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include "SelectionOverlay.h"

namespace screencapture {

namespace {

// Another program may hold a grab for a moment (a menu closing, a key still down); after this
// many tries 20 ms apart the pick cannot be driven and is given up.
constexpr int kGrabAttempts = 100;

// Elsewhere (a Wayland session) no program may grab input or place its windows: the overlays
// go full screen and the compositor hands them the input.
bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

SelectionSession::SelectionSession(CaptureMode mode, QImage desktop, std::vector<QRect> windows)
    : mode_(mode), desktop_(std::move(desktop)), windows_(std::move(windows)) {}

SelectionSession::~SelectionSession() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

void SelectionSession::start() {
    QCoreApplication::instance()->installNativeEventFilter(this);
    for (QScreen* screen : QGuiApplication::screens()) {
        auto overlay = std::make_unique<SelectionOverlay>(*this, screen);
        if (screen == QGuiApplication::primaryScreen() || !grabber_) {
            grabber_ = overlay.get();
        }
        if (onX11()) {
            overlay->show();
        } else {
            overlay->showFullScreen();
        }
        overlays_.push_back(std::move(overlay));
    }
    if (!grabber_) {
        grabFailed_ = true;
        finish(std::nullopt);
        return;
    }
    grabber_->activateWindow();
    grabInput();
}

// Pointer events then arrive at the grabbing overlay wherever the pointer is, also over the
// other screens' overlays.
void SelectionSession::grabInput() {
    if (done_) {
        return;
    }
    QWindow* window = grabber_->windowHandle();
    const bool exposed = window && window->isExposed();
    if (exposed &&
        (!onX11() || (window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true)))) {
        if (onX11()) {
            grabber_->grabKeyboard();
            grabber_->grabMouse();
        }
        // Named only once it takes input, so scripts can wait for the name before driving it.
        for (const auto& overlay : overlays_) {
            overlay->setWindowTitle(QStringLiteral("Tallyhand Screenshot"));
        }
        return;
    }
    if (++grabAttempts_ >= kGrabAttempts) {
        std::cerr << "tallyhand-screencapture: cannot take the keyboard and pointer\n";
        grabFailed_ = true;
        finish(std::nullopt);
        return;
    }
    QTimer::singleShot(20, this, &SelectionSession::grabInput);
}

bool SelectionSession::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    // Core events (main() turns XInput 2 off) give root coordinates: desktop device pixels.
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS: {
            const auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (button->detail == XCB_BUTTON_INDEX_1) {
                press(QPoint(button->root_x, button->root_y));
            } else if (button->detail == XCB_BUTTON_INDEX_3) {
                cancel();
            }
            return true;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* button = reinterpret_cast<xcb_button_release_event_t*>(event);
            if (button->detail == XCB_BUTTON_INDEX_1) {
                release(QPoint(button->root_x, button->root_y));
            }
            return true;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            move(QPoint(motion->root_x, motion->root_y));
            return true;
        }
        default:
            return false;
    }
}

QRect SelectionSession::highlight() const {
    return mode_ == CaptureMode::Window ? hovered_ : selection_;
}

QPoint SelectionSession::clamped(QPoint point) const {
    const QRect bounds = desktop_.rect();
    return QPoint(qBound(0, point.x(), bounds.width()), qBound(0, point.y(), bounds.height()));
}

QRect SelectionSession::windowAt(QPoint point) const {
    for (const QRect& window : windows_) {
        if (window.contains(point)) {
            return window;
        }
    }
    return {};
}

void SelectionSession::press(QPoint point) {
    if (done_) {
        return;
    }
    if (mode_ == CaptureMode::Window) {
        hovered_ = windowAt(point);
        if (!hovered_.isEmpty()) {
            finish(hovered_);
        }
        return;
    }
    anchor_ = clamped(point);
    selection_ = QRect();
    refresh();
}

void SelectionSession::move(QPoint point) {
    if (done_) {
        return;
    }
    if (mode_ == CaptureMode::Window) {
        const QRect window = windowAt(point);
        if (window != hovered_) {
            hovered_ = window;
            refresh();
        }
        return;
    }
    if (!anchor_) {
        return;
    }
    // The two corners span the area: a drag from x = 10 to x = 30 covers 20 pixels.
    const QPoint end = clamped(point);
    selection_ = QRect(QPoint(std::min(anchor_->x(), end.x()), std::min(anchor_->y(), end.y())),
                       QSize(std::abs(end.x() - anchor_->x()), std::abs(end.y() - anchor_->y())));
    refresh();
}

void SelectionSession::release(QPoint point) {
    if (done_ || !anchor_) {
        return;
    }
    move(point);
    anchor_.reset();
    // A click without a drag selects nothing; the user can drag again.
    if (!selection_.isEmpty()) {
        finish(selection_);
    }
}

void SelectionSession::confirm() {
    if (!highlight().isEmpty()) {
        finish(highlight());
    }
}

void SelectionSession::cancel() {
    finish(std::nullopt);
}

void SelectionSession::finish(std::optional<QRect> result) {
    if (done_) {
        return;
    }
    done_ = true;
    result_ = result;
    for (const auto& overlay : overlays_) {
        overlay->hide();
    }
    Q_EMIT finished();
}

void SelectionSession::refresh() {
    for (const auto& overlay : overlays_) {
        overlay->update();
    }
}

}  // namespace screencapture
