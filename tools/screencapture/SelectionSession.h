#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>

#include "CommandLine.h"

namespace screencapture {

class SelectionOverlay;

// One interactive pick over a frozen image of the desktop: an area dragged with the mouse, or
// the top-level window under the pointer. Coordinates here are desktop device pixels, so a
// selection maps to the same pixels whatever the screens' scale factors.
class SelectionSession : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    SelectionSession(CaptureMode mode, QImage desktop, std::vector<QRect> windows);
    ~SelectionSession() override;

    // Covers every screen and takes the keyboard and pointer.
    void start();

    // Set once finished() was emitted; empty when the user cancelled.
    std::optional<QRect> result() const { return result_; }
    bool inputGrabFailed() const { return grabFailed_; }

    CaptureMode mode() const { return mode_; }
    const QImage& desktop() const { return desktop_; }
    // The area being dragged or the window under the pointer; empty when there is none.
    QRect highlight() const;

    void press(QPoint point);
    void move(QPoint point);
    void release(QPoint point);
    void confirm();
    void cancel();

    // The pointer comes straight from the X events: Qt rounds event positions to logical
    // pixels, which at a scale factor above 1 loses device pixels.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void finished();

private:
    void grabInput();
    void finish(std::optional<QRect> result);
    void refresh();
    QRect windowAt(QPoint point) const;
    QPoint clamped(QPoint point) const;

    CaptureMode mode_;
    QImage desktop_;
    std::vector<QRect> windows_;
    std::vector<std::unique_ptr<SelectionOverlay>> overlays_;
    SelectionOverlay* grabber_ = nullptr;
    int grabAttempts_ = 0;
    bool grabFailed_ = false;
    bool done_ = false;
    std::optional<QPoint> anchor_;
    QRect selection_;
    QRect hovered_;
    std::optional<QRect> result_;
};

}  // namespace screencapture
