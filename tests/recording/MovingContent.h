#pragma once

#include <QPainter>
#include <QTimer>
#include <QWidget>

// A window with a bar sweeping across it, so that recordings film a changing screen.
class MovingContent : public QWidget {
public:
    MovingContent() {
        setWindowTitle(QStringLiteral("moving content"));
        resize(800, 450);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 7) % width();
            update();
        });
        m_timer.start(15);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 60, 90));
        painter.fillRect(m_step, 0, 60, height(), QColor(240, 200, 40));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};
