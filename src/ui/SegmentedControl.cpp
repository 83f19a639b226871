/*
 * Lays pill buttons in a row on a rounded fill in the palette's alternate-base colour and keeps
 * one of them checked. A plain row uses the widget's own layout. A scrolling row puts the pills on
 * a strip inside a frameless scroll area with hidden bars, which the wheel moves sideways and
 * which scrolls to the checked pill after layout.
 */
#include "ui/SegmentedControl.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "ui/PillButton.h"

namespace {

constexpr qreal kRadius = 9;

// Without scroll bars a mouse wheel would do nothing here: its turns move the row sideways.
class SidewaysScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        // A sideways swipe wins; otherwise the vertical turn is used. One notch of 120 moves the
        // row 30 pixels, and a turn away from the user moves it toward the first pill.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 4);
        event->accept();
    }
};

}  // namespace

SegmentedControl::SegmentedControl(bool scrolls, int spacing, QMargins padding, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* strip = this;
    if (scrolls) {
        m_scroller = new SidewaysScrollArea(this);
        m_scroller->setFrameShape(QFrame::NoFrame);
        m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroller->setWidgetResizable(true);
        m_scroller->viewport()->setAutoFillBackground(false);
        strip = new QWidget;
        strip->setAutoFillBackground(false);
        m_scroller->setWidget(strip);
        outer->addWidget(m_scroller);
        m_row = new QHBoxLayout(strip);
    } else {
        m_row = outer;
    }
    m_row->setContentsMargins(padding);
    m_row->setSpacing(spacing);
    if (scrolls) {
        // The trailing stretch keeps the pills packed at the start when they all fit, and
        // addSegment inserts each new pill before it.
        m_row->addStretch();
    }
}

void SegmentedControl::addSegment(PillButton* segment) {
    // Before the closing stretch of a scrolling row.
    const int at = m_scroller ? m_row->count() - 1 : m_row->count();
    m_row->insertWidget(at, segment);
    m_segments.append(segment);
    if (m_scroller) {
        // Reset on every add from the newest pill's size hint plus the vertical padding, so the
        // scroller stays one pill high.
        m_scroller->setFixedHeight(m_row->contentsMargins().top() + segment->sizeHint().height() +
                                   m_row->contentsMargins().bottom());
    }
}

void SegmentedControl::setCurrentIndex(qsizetype index) {
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(i == index);
    }
    // An index outside the list unchecks every pill and scrolls nothing.
    if (m_scroller && index >= 0 && index < m_segments.size()) {
        // Once the row is laid out: before that the pill has no place to scroll to.
        QTimer::singleShot(0, m_scroller, [scroller = m_scroller, segment = m_segments[index]] {
            // With the scroller as the timer's context, the call is dropped if the scroller is
            // destroyed first.
            scroller->ensureWidgetVisible(segment, 4, 0);
        });
    }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, palette().color(QPalette::AlternateBase));
}
