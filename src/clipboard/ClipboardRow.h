#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/WireRecords.h"
#include "ui/RowActionDelegate.h"

// A clipboard entry in the list: type symbol, the preview (or the content) on up to two lines,
// then "Pinned", the source device and the age; buttons to copy, pin or unpin, and delete.
// A click anywhere else on the row also copies the entry back to the clipboard.
class ClipboardRow : public RowActionDelegate {
    Q_OBJECT

public:
    static inline const QString kCopy = QStringLiteral("copy");
    static inline const QString kPin = QStringLiteral("pin");
    static inline const QString kDelete = QStringLiteral("delete");

    explicit ClipboardRow(QAbstractItemView* view);

    // "Just now", "5m ago", "3h ago", "2d ago"; a text that is not an internet date-time with
    // a zone and without fractions comes back unchanged.
    static QString relativeDate(const QString& createdAt,
                                const QDateTime& now = QDateTime::currentDateTimeUtc());
    // What the row shows as the entry's text: its preview when it has one (even an empty
    // one), else its content.
    static QString shownText(const ClipboardItem& entry);
    // The text as laid out in `width`: at most two lines, the second shortened with "…".
    static QStringList previewLines(const QString& text, const QFont& font, int width);

    QList<RowAction> actions(const QRect& rect, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int textWidth(int rowWidth) const;
};
