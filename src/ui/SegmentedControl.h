#pragma once

#include <QList>
#include <QMargins>
#include <QWidget>

class PillButton;
class QBoxLayout;
class QScrollArea;

// A row of pills on the muted colour, clipped to a rounded rectangle; one pill is checked at a
// time. A scrolling row keeps its height and scrolls sideways when the pills do not fit.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(bool scrolls, int spacing, QMargins padding, QWidget* parent = nullptr);

    void addSegment(PillButton* segment);
    const QList<PillButton*>& segments() const { return m_segments; }
    // Checks the one segment at `index`; the others are unchecked.
    void setCurrentIndex(qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<PillButton*> m_segments;
    QBoxLayout* m_row;
    QScrollArea* m_scroller = nullptr;
};
