#pragma once

#include <QAbstractButton>
#include <QColor>

// One accent colour as a filled circle; the checked one carries an inner outline in the text
// colour and may be drawn slightly larger.
class AccentDot : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        int diameter = 15;
        qreal outlineWidth = 2;
        qreal outlineOpacity = 0.35;
        qreal checkedScale = 1.2;
    };

    AccentDot(const QColor& color, const QString& name, Look look, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    Look m_look;
};
