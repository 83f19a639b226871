/*
 * Draws one screen's overlay during a selection: the frozen desktop image, a dark veil outside the
 * current highlight, and a hint or a size label. It also forwards keys and pointer events to the
 * shared SelectionSession. The session works in desktop device pixels throughout; toDesktop and
 * toLocal convert between those and this widget's logical coordinates, using the screen's top-left
 * and device pixel ratio. Each paint reads the highlight afresh from the session.
 */
#include "SelectionOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "SelectionSession.h"

namespace screencapture {

namespace {

// Translucent black laid over everything outside the highlight.
const QColor kVeil(0, 0, 0, 110);
const QColor kAccent(0x3d, 0xae, 0xe9);
const QColor kLabelBackground(0, 0, 0, 180);

// save and restore keep the label's pen, brush and antialiasing from leaking into the caller's
// painting.
void drawLabel(QPainter& painter, const QRectF& box, const QString& text) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLabelBackground);
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace

SelectionOverlay::SelectionOverlay(SelectionSession& session, QScreen* screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      session_(session),
      ratio_(screen->devicePixelRatio()) {
    // A screen's top-left corner is the same in device and logical pixels; only its size scales.
    const QRect logical = screen->geometry();
    // Intersecting with the desktop image keeps the copy inside it. For example, a screen at
    // logical (1920, 0) sized 1280 × 720 with ratio 1.5 covers device pixels 1920 × 1080 from
    // (1920, 0).
    deviceArea_ = QRect(logical.topLeft(), (QSizeF(logical.size()) * ratio_).toSize()) &
                  session.desktop().rect();
    background_ = session.desktop().copy(deviceArea_);
    // With the ratio set, drawing the copy at (0, 0) fills the logical window size exactly.
    background_.setDevicePixelRatio(ratio_);

    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // create() makes the native window first, because windowHandle() is null until then and the
    // screen must be set on it before the geometry.
    create();
    windowHandle()->setScreen(screen);
    setGeometry(logical);
}

QRectF SelectionOverlay::toLocal(const QRect& desktopRect) const {
    // Example: with the area at (1920, 0) and ratio 1.5, desktop point (2070, 300) maps to local
    // (100, 200); toDesktop reverses this.
    return QRectF(QPointF(desktopRect.topLeft() - deviceArea_.topLeft()) / ratio_,
                  QSizeF(desktopRect.size()) / ratio_);
}

QPoint SelectionOverlay::toDesktop(const QPointF& local) const {
    return deviceArea_.topLeft() + (local * ratio_).toPoint();
}

void SelectionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), background_);

    const QRect highlight = session_.highlight();
    // Only the part of the highlight on this screen is cut out of the veil. toAlignedRect rounds
    // outward, so the veil never darkens the highlight's edge pixels.
    const QRectF local = toLocal(highlight & deviceArea_);
    QRegion veil(rect());
    if (!local.isEmpty()) {
        veil -= QRegion(local.toAlignedRect());
    }
    painter.setClipRegion(veil);
    painter.fillRect(rect(), kVeil);
    painter.setClipping(false);

    // With nothing highlighted, every overlay shows the hint centred near its top.
    if (highlight.isEmpty()) {
        const QString hint = session_.mode() == CaptureMode::Window
                                 ? tr("Click a window to capture it. Esc cancels.")
                                 : tr("Drag to select an area. Esc cancels.");
        QRectF box = QRectF(fontMetrics().boundingRect(hint)).adjusted(-12, -8, 12, 8);
        box.moveCenter(QPointF(width() / 2.0, 40));
        drawLabel(painter, box, hint);
        return;
    }
    if (local.isEmpty()) {
        return;  // the highlight lies on another screen
    }
    QPen border(kAccent, 2);
    border.setCosmetic(true);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is grown by one pixel so the cosmetic 2-pixel pen sits mostly around the
    // highlight rather than on it.
    painter.drawRect(local.adjusted(-1, -1, 1, 1));
    paintSizeLabel(painter, highlight, local);
}

// The size in device pixels: the size of the PNG the user will get.
void SelectionOverlay::paintSizeLabel(QPainter& painter, const QRect& highlight,
                                      const QRectF& local) {
    const QString text = QStringLiteral("%1 × %2").arg(highlight.width()).arg(highlight.height());
    QRectF box = QRectF(fontMetrics().boundingRect(text)).adjusted(-6, -3, 6, 3);
    // The label goes below the highlight and moves above it when it would pass the bottom edge. It
    // is then clamped inside the window on both axes.
    box.moveTopLeft(local.bottomLeft() + QPointF(0, 6));
    if (box.bottom() > height()) {
        box.moveBottomLeft(local.topLeft() - QPointF(0, 6));
    }
    box.moveLeft(qBound(0.0, box.left(), width() - box.width()));
    box.moveTop(qBound(0.0, box.top(), height() - box.height()));
    drawLabel(painter, box, text);
}

void SelectionOverlay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            session_.cancel();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter takes the current highlight only when it is not empty; see confirm.
            session_.confirm();
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void SelectionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        session_.press(toDesktop(event->position()));
    } else if (event->button() == Qt::RightButton) {
        session_.cancel();
    }
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
    // Moves are passed on with or without a button down. With mouse tracking on, hovering alone
    // drives the window highlight.
    session_.move(toDesktop(event->position()));
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    // A right-button release is ignored, because the right press already cancelled.
    if (event->button() == Qt::LeftButton) {
        session_.release(toDesktop(event->position()));
    }
}

}  // namespace screencapture
