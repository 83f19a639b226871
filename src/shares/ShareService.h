#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "core/ServiceRequest.h"
#include "core/WireRecords.h"

// The user's share links: every page of them in `AppState::shares`, failures as its status
// message. Never throws.
class ShareService : public QObject {
    Q_OBJECT

public:
    static ShareService& shared();

    // Follows the pages until the last one; a failure keeps the list as it was before.
    QCoro::Task<void> loadShares();
    QCoro::Task<void> toggleActive(QString id, bool isActive);
    QCoro::Task<void> deleteShare(QString id);

private:
    ShareService() = default;
    // Every page; throws what the API client throws.
    QCoro::Task<QList<ShareItem>> fetchAllPages();

    LatestRequest m_listLoad;
};
