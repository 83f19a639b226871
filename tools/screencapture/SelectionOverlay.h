#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class QScreen;

namespace screencapture {

class SelectionSession;

// A borderless window over one screen that shows that screen's part of the frozen desktop,
// darkens everything but the highlight and passes the user's keys to the session.
class SelectionOverlay : public QWidget {
    Q_OBJECT

public:
    SelectionOverlay(SelectionSession& session, QScreen* screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Pointer events reach these only where the session does not read them from the X server
    // (a Wayland session).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF toLocal(const QRect& desktopRect) const;
    QPoint toDesktop(const QPointF& local) const;
    void paintSizeLabel(QPainter& painter, const QRect& highlight, const QRectF& local);

    SelectionSession& session_;
    QRect deviceArea_;  // this screen's part of the desktop, in device pixels
    qreal ratio_;
    QImage background_;
};

}  // namespace screencapture
