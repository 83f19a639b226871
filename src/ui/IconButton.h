#pragma once

#include <QAbstractButton>
#include <QPalette>
#include <QString>

// A plain borderless icon button, drawn in one palette colour (secondary text by default),
// with a faint rounded background under the mouse.
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    IconButton(const QString& symbol, const QString& toolTip, int iconSize,
               QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setInkRole(QPalette::ColorRole role);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_iconSize;
    QPalette::ColorRole m_inkRole = QPalette::PlaceholderText;
};
