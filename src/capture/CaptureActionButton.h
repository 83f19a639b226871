#pragma once

#include <QAbstractButton>
#include <QString>

// One of the four capture buttons: a symbol, a label and an optional shortcut line on a tinted
// rounded face. Destructive buttons (stop recording) are tinted in the destructive colour.
class CaptureActionButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 74;

    explicit CaptureActionButton(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    void setShortcutText(const QString& shortcut);
    const QString& shortcutText() const { return m_shortcut; }
    void setDestructive(bool destructive);
    bool isDestructive() const { return m_destructive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    QString m_shortcut;
    bool m_destructive = false;
    bool m_hovered = false;
};
