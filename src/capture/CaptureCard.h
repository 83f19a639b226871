#pragma once

#include <array>

#include <QRect>

#include "ui/RowActionDelegate.h"

class CaptureListModel;

// What a click on a capture (or one of its buttons, or its context menu) asks for.
enum class CaptureAction { preview, copy, save, remove };

// A capture in the grid: thumbnail (or type symbol), name, type and size, and a bar of four
// buttons, on a rounded card with a soft shadow. A click elsewhere on the card previews it.
class CaptureCard : public RowActionDelegate {
    Q_OBJECT

public:
    static constexpr int kThumbnailHeight = 124;
    // Room around the card for its shadow, inside the item's rectangle.
    static constexpr int kShadowMargin = 6;

    CaptureCard(CaptureListModel* model, QAbstractItemView* view);

    // The card's own width (without the shadow margin), decided by the grid's columns.
    void setCardWidth(int width) { m_cardWidth = width; }
    int cardWidth() const { return m_cardWidth; }
    static int cardHeight();

    struct Button {
        CaptureAction action;
        const char* id;
        const char* symbol;
        const char* help;
    };
    static const std::array<Button, 4> kButtons;
    static CaptureAction actionOf(const QString& id);

    QList<RowAction> actions(const QRect& rect, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CaptureListModel* m_model;
    int m_cardWidth = 200;
};
