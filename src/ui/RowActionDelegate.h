#pragma once

#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;

// One clickable part of a painted row: an icon button or, with `text`, a small bordered button.
struct RowAction {
    QString id;
    QRect rect;
    QIcon icon;
    QString text;
    QString toolTip;
    bool destructive = false;
    bool custom = false;  // drawn by the subclass (a clickable name); only hit-tested here
};

// Base of the delegates that paint a list row with buttons in it. Subclasses say where the
// buttons are; this class paints them, shows their hover help and reports clicks: on a button
// as `actionTriggered`, anywhere else on the row (or Return on the current row) as `rowClicked`.
class RowActionDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit RowActionDelegate(QAbstractItemView* view);

    // The buttons of the row drawn in `rect`.
    virtual QList<RowAction> actions(const QRect& rect, const QModelIndex& index) const = 0;

    static constexpr int kButtonSize = 22;

    struct IconButton {
        QString id;
        QString symbol;
        QString toolTip;
        bool destructive = false;
    };
    // Square icon buttons side by side, `spacing` apart, the last one ending at `right`, all
    // centred on `centerY`.
    static QList<RowAction> iconButtons(int right, int centerY, int spacing,
                                        const QList<IconButton>& buttons);

    // A design symbol as a row button draws it: in the secondary text colour, or red for a
    // destructive action.
    static QIcon buttonIcon(const QString& symbol, bool destructive = false);

    // Where the view shows a button of a row right now (tests click there); null when the row
    // has no such button.
    QPoint actionCenter(const QModelIndex& index, const QString& id) const;

Q_SIGNALS:
    void actionTriggered(const QModelIndex& index, const QString& id);
    void rowClicked(const QModelIndex& index);

protected:
    QAbstractItemView* view() const { return m_view; }
    void paintActions(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const;
    // The soft background of a hovered row.
    void paintHover(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                    qreal radius) const;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<RowAction> actionAt(const QRect& rect, const QModelIndex& index,
                                      const QPoint& position) const;

    QAbstractItemView* m_view;
    QWidget* m_viewport;
    QPoint m_mouse{-1, -1};
    QPersistentModelIndex m_hovered;
};
