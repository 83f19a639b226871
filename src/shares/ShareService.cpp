/*
 * Loads the user's share links page by page into AppState and applies enable, disable and delete
 * on the server and then to the local copy. Each public task goes through ServiceRequest, so
 * failures become status messages rather than exceptions, and the state changes only after the
 * server accepts a request.
 */
#include "shares/ShareService.h"

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"
#include "core/Timestamps.h"

ShareService& ShareService::shared() {
    // Created on first use and never deleted, so the instance outlives every coroutine still
    // running on it.
    static ShareService* instance = new ShareService;
    return *instance;
}

QCoro::Task<QList<ShareItem>> ShareService::fetchAllPages() {
    QList<ShareItem> all;
    // Pages are numbered from 1 and hold 100 items. With totalPages 3, pages 1, 2 and 3 are
    // fetched and the loop stops after page 3. A missing body counts as an empty page.
    for (qint64 page = 1;; ++page) {
        auto response = co_await ApiClient::shared().get<QList<ShareItem>>(
            QStringLiteral("/shares?page=%1&pageSize=100").arg(page));
        const QList<ShareItem> items = std::move(response.data).value_or(QList<ShareItem>{});
        all.append(items);
        // An empty page ends the walk even when more are announced: a server whose count is off
        // must not keep us fetching for ever.
        if (!response.pagination || response.pagination->totalPages <= page || items.isEmpty()) {
            break;
        }
    }
    co_return all;
}

QCoro::Task<void> ShareService::loadShares() {
    std::optional<QList<ShareItem>> all =
        co_await m_listLoad.attempt(fetchAllPages(), QStringLiteral("Failed to load shares"));
    // A failed load gives nothing, and the previous list stays in AppState.
    if (all) {
        AppState::shared().setShares(std::move(*all));
    }
}

QCoro::Task<void> ShareService::toggleActive(QString id, bool isActive) {
    // Kept out of the co_await expression: GCC 12 miscompiles braced lists there.
    const QJsonObject body{{QStringLiteral("isActive"), isActive}};
    const auto response = co_await ServiceRequest::attempt(
        ApiClient::shared().put<ShareUpdateResponse>(
            QStringLiteral("/shares/") + encodePathSegment(id), body),
        QStringLiteral("Failed to update share"));
    if (!response) {
        co_return;
    }
    // Read after the request completes, because the list may have been reloaded or changed while
    // it was pending.
    const QList<ShareItem>& shares = AppState::shared().shares();
    const auto found = std::find_if(shares.cbegin(), shares.cend(),
                                    [&id](const ShareItem& share) { return share.id == id; });
    // The share may have gone in the meantime, for example by a delete or a reload; then only the
    // server's state changes.
    if (found == shares.cend()) {
        co_return;
    }
    const qsizetype index = found - shares.cbegin();
    AppState::shared().editShares([index, isActive](QList<ShareItem>& items) {
        ShareItem& share = items[index];
        share.isActive = isActive;
        // The timestamp is taken locally, not from the server's response.
        share.updatedAt = timestampNow();
    });
}

QCoro::Task<void> ShareService::deleteShare(QString id) {
    const bool deleted = co_await ServiceRequest::attempt(
        ApiClient::shared().deleteResource(QStringLiteral("/shares/") + encodePathSegment(id)),
        QStringLiteral("Failed to delete share"));
    if (!deleted) {
        co_return;
    }
    AppState::shared().editShares([&id](QList<ShareItem>& shares) {
        // Every local entry with that id is removed. If none is left, the list still gets an edit.
        shares.removeIf([&id](const ShareItem& share) { return share.id == id; });
    });
}
