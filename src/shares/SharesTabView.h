#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include "core/WireRecords.h"
#include "ui/RecordListModel.h"

class QLabel;
class QListView;
class QStackedWidget;

// The share links page: every link of the user with its state, copy, enable/disable, delete.
class SharesTabView : public QWidget {
    Q_OBJECT

public:
    enum class Status { disabled, expired, exhausted, active };

    explicit SharesTabView(QWidget* parent = nullptr);

    // The state of a link at `now`; the first rule that applies wins.
    static Status status(const ShareItem& share,
                         const QDateTime& now = QDateTime::currentDateTimeUtc());
    static QString statusText(const ShareItem& share,
                              const QDateTime& now = QDateTime::currentDateTimeUtc());
    static QColor statusColor(const ShareItem& share,
                              const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The public address of a link, on the web app.
    static QString link(const ShareItem& share);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void copy(const ShareItem& share);
    void showShares();

    RecordListModel<ShareItem> m_model;
    QStackedWidget* m_content;
    QListView* m_list;
};
