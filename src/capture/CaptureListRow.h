#pragma once

#include "ui/RowActionDelegate.h"

class CaptureListModel;

// A capture in the compact list: type symbol, name above size, and a preview button. A click
// anywhere on the row previews the capture too.
class CaptureListRow : public RowActionDelegate {
    Q_OBJECT

public:
    CaptureListRow(CaptureListModel* model, QAbstractItemView* view);

    QList<RowAction> actions(const QRect& rect, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CaptureListModel* m_model;
};
