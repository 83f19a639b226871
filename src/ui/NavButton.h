#pragma once

#include <QAbstractButton>
#include <QString>

// One sidebar entry: icon and title, or the icon alone while the sidebar is collapsed. The
// checked entry is filled with the accent colour.
class NavButton : public QAbstractButton {
    Q_OBJECT

public:
    NavButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_collapsed = false;
};
