/*
 * A list delegate for rows that carry small action buttons. The row's actions come from actions(),
 * which this class uses to paint the standard buttons, hit-test clicks and tooltips, and find an
 * action's centre. It emits actionTriggered for a click on an action and rowClicked for any other
 * left click or for Return. An event filter on the view and its viewport tracks the pointer, so
 * that hover looks and the hand cursor follow it.
 */
#include "ui/RowActionDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

RowActionDelegate::RowActionDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), m_view(view), m_viewport(view->viewport()) {
    // Mouse tracking delivers moves without a pressed button, and WA_Hover gives rows
    // State_MouseOver, which the hover painting relies on.
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    // The viewport filter follows the pointer; the view filter sees key presses.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
}

QIcon RowActionDelegate::buttonIcon(const QString& symbol, bool destructive) {
    const QColor tint = destructive ? PageKit::systemColor(PageKit::SystemColor::red)
                                    : ThemeManager::shared().colors().mutedForeground;
    // Drawn at twice the size, so it stays sharp on high-density screens too.
    return QIcon(Icons::tinted(symbol, tint, 14, 2.0));
}

QList<RowAction> RowActionDelegate::iconButtons(int right, int centerY, int spacing,
                                                const QList<IconButton>& buttons) {
    const auto count = static_cast<int>(buttons.size());
    // Lays the buttons out from the left so that they end at `right`: with three buttons and
    // spacing 4, the first starts at right − 3·kButtonSize − 8 + 1 and each next one moves
    // kButtonSize + 4, so the last one's right edge is exactly `right`. No buttons give an empty
    // list.
    QRect rect(right - count * kButtonSize - (count - 1) * spacing + 1,
               centerY - kButtonSize / 2 + 1, kButtonSize, kButtonSize);
    QList<RowAction> result;
    for (const IconButton& button : buttons) {
        RowAction action;
        action.id = button.id;
        action.rect = rect;
        action.icon = buttonIcon(button.symbol, button.destructive);
        action.toolTip = button.toolTip;
        action.destructive = button.destructive;
        result.append(action);
        rect.translate(kButtonSize + spacing, 0);
    }
    return result;
}

QPoint RowActionDelegate::actionCenter(const QModelIndex& index, const QString& id) const {
    for (const RowAction& action : actions(m_view->visualRect(index), index)) {
        if (action.id == id) {
            return action.rect.center();
        }
    }
    // A null point when the row has no action with that id.
    return {};
}

std::optional<RowAction> RowActionDelegate::actionAt(const QRect& rect, const QModelIndex& index,
                                                     const QPoint& position) const {
    for (const RowAction& action : actions(rect, index)) {
        // A little slack around small buttons makes them easier to hit.
        if (action.rect.adjusted(-2, -2, 2, 2).contains(position)) {
            return action;
        }
    }
    return std::nullopt;
}

void RowActionDelegate::paintHover(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QRect& rect, qreal radius) const {
    // Only the row under the pointer gets the faint background.
    if (!(option.state & QStyle::State_MouseOver)) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(PageKit::withAlpha(ThemeManager::shared().colors().mutedForeground, 0.06));
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

void RowActionDelegate::paintActions(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const ThemeColors& colors = ThemeManager::shared().colors();
    const bool rowHovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const RowAction& action : actions(option.rect, index)) {
        // Custom actions are not painted here, yet actionAt still finds them for clicks and
        // tooltips.
        if (action.custom) {
            continue;
        }
        // Hovered means the pointer is inside the button itself, without the slack that clicks
        // get.
        const bool hovered = rowHovered && action.rect.contains(m_mouse);
        const QRectF box = QRectF(action.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (!action.text.isEmpty()) {
            painter->setPen(QPen(PageKit::withAlpha(colors.mutedForeground, 0.35), 1));
            painter->setBrush(hovered ? PageKit::withAlpha(colors.mutedForeground, 0.12)
                                      : PageKit::withAlpha(colors.card, 0.9));
            painter->drawRoundedRect(box, 5, 5);
            painter->setPen(colors.foreground);
            painter->setFont(Typography::font(TextStyle::caption2));
            painter->drawText(action.rect, Qt::AlignCenter, action.text);
            continue;
        }
        if (hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(PageKit::withAlpha(colors.mutedForeground, 0.16));
            painter->drawRoundedRect(box, 5, 5);
        }
        const int side = std::min(14, std::min(action.rect.width(), action.rect.height()));
        // For a 24-pixel button at 0, the centre is 11 and a 14-pixel icon starts at 11 − 6 = 5,
        // leaving 5 pixels on each side.
        const QRect iconRect(action.rect.center() - QPoint(side / 2 - 1, side / 2 - 1),
                             QSize(side, side));
        action.icon.paint(painter, iconRect);
    }
    painter->restore();
}

bool RowActionDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons are left to the view, since returning false does not consume them.
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        if (const auto action = actionAt(option.rect, index, mouse->position().toPoint())) {
            Q_EMIT actionTriggered(index, action->id);
        } else {
            Q_EMIT rowClicked(index);
        }
        // The left release is consumed whether it hit an action or the row.
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool RowActionDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip) {
        const auto action = actionAt(option.rect, index, event->pos());
        if (action && !action->toolTip.isEmpty()) {
            // Passing the action's rect makes Qt hide the tooltip once the pointer leaves that
            // button.
            QToolTip::showText(event->globalPos(), action->toolTip, view, action->rect);
        } else {
            QToolTip::hideText();
        }
        // Consumed either way, so the default item tooltip is not shown for the row.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool RowActionDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter opens the current row like a click; without a current index the key
        // passes on to the view.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_view->currentIndex().isValid()) {
            Q_EMIT rowClicked(m_view->currentIndex());
            return true;
        }
        return false;
    }
    // Compared with the pointer kept at the start: while the view is being destroyed its
    // viewport still sends events, and the view may no longer be asked for anything.
    if (watched != m_viewport) {
        return false;
    }
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) {
        // On Leave the point moves to (-1, -1), outside every row and button, so nothing keeps its
        // hover look.
        m_mouse = event->type() == QEvent::Leave
                      ? QPoint(-1, -1)
                      : static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex under = m_view->indexAt(m_mouse);
        // Repaint the rows whose buttons may change their hover look.
        if (m_hovered.isValid()) {
            m_view->viewport()->update(m_view->visualRect(m_hovered));
        }
        if (under.isValid()) {
            m_view->viewport()->update(m_view->visualRect(under));
        }
        // Remembered so that the next move repaints this row even after the pointer has left it.
        m_hovered = under;
        const bool onAction =
            under.isValid() && actionAt(m_view->visualRect(under), under, m_mouse).has_value();
        // The hand cursor shows over an action's hit area, slack included.
        m_view->viewport()->setCursor(onAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // Mouse events are never consumed, so the view still handles hover and clicks itself.
    return false;
}
