#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QString>

// A segment of a selector row: text or an icon; the checked one is a raised pill (the base
// colour with a thin outline and a soft shadow), the others are plain secondary text.
class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QFont font;
        QMargins padding;
        QSize fixedSize;  // empty: size from the content and padding
        int cornerRadius = 8;
        int iconSize = 14;
    };

    // `text` labels it; with a `symbol` it shows that icon instead (the text then only names
    // it for accessibility).
    PillButton(const QString& text, const QString& symbol, Look look, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Look m_look;
};
