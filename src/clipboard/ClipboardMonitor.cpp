/*
 * Runs the clipboard service as one shared object. While monitoring, a timer calls poll every
 * kPollInterval. Poll compares the pasteboard's change count with the last one seen; on a change,
 * syncClipboard hands the text to upload, which posts it and then reloads the list. loadEntries
 * stores its filter in m_listFilter before requesting, so the reloads after a sync, a manual add
 * or a clear ask again with the page's last filter. Pin and delete edit AppState's entries in
 * place instead of reloading. pasteFromCloud and poll share m_lastChangeCount, so text written by
 * the app is not sent back.
 */
#include "clipboard/ClipboardMonitor.h"

#include <algorithm>

#include <QJsonObject>
#include <QTimer>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

namespace {

const QString kCollectionPath = QStringLiteral("/clipboard");

Pasteboard& pasteboard() {
    return Platform::get<Pasteboard>();
}

void showStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

QString entryPath(const QString& id) {
    return kCollectionPath + u'/' + encodePathSegment(id);
}

}  // namespace

ClipboardMonitor& ClipboardMonitor::shared() {
    // Created on first call and never deleted, so it outlives every page connected to it. The
    // constructor reads the pasteboard, so the Pasteboard must already be installed.
    static ClipboardMonitor* instance = new ClipboardMonitor;
    return *instance;
}

// Starts from the current change count, so whatever is on the clipboard at creation counts as
// already seen.
ClipboardMonitor::ClipboardMonitor() : m_lastChangeCount(pasteboard().changeCount()) {}

void ClipboardMonitor::setMonitoring(bool monitoring) {
    // Emits only on a real change, so listeners such as the tab's switch are not told twice.
    if (m_isMonitoring != monitoring) {
        m_isMonitoring = monitoring;
        Q_EMIT isMonitoringChanged();
    }
}

void ClipboardMonitor::startMonitoring() {
    if (m_isMonitoring) {
        return;
    }
    // Re-read at start, so text copied while monitoring was off is not uploaded by the first tick.
    m_lastChangeCount = pasteboard().changeCount();
    // A fresh timer for each start. stopMonitoring destroys it, which also ends its connection to
    // poll.
    m_timer = std::make_unique<QTimer>();
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kPollInterval);
    connect(m_timer.get(), &QTimer::timeout, this, &ClipboardMonitor::poll);
    m_timer->start();
    setMonitoring(true);
}

void ClipboardMonitor::stopMonitoring() {
    m_timer.reset();
    setMonitoring(false);
}

void ClipboardMonitor::poll() {
    const qint64 current = pasteboard().changeCount();
    if (current == m_lastChangeCount) {
        return;
    }
    // Consumed before the upload: a failed upload is not tried again by the next tick.
    m_lastChangeCount = current;
    syncClipboard();
}

void ClipboardMonitor::syncClipboard() {
    Pasteboard& board = pasteboard();
    // A password manager's secret never leaves the computer, and nothing is said about it.
    if (board.isMarkedSecret()) {
        return;
    }
    std::optional<QString> text = board.text();
    if (!text) {
        // No text means either nothing usable is on the clipboard, which stays silent, or the text
        // exceeds Pasteboard::kTextLimit. The limit is shown in megabytes by shifting right 20
        // bits; for example, 10485760 bytes shows as 10.
        if (board.hasOversizedText()) {
            AppState::shared().setStatusMessage(
                QStringLiteral("Sync failed: the copied text is larger than %1 MB")
                    .arg(Pasteboard::kTextLimit >> 20));
        }
        return;
    }
    // The upload runs detached; the empty callback means nothing here waits for it, and its
    // outcome reaches the user only through upload's status messages.
    QCoro::connect(upload(std::move(*text)), this, [] {});
}

QString ClipboardMonitor::unavailableReason() {
    return pasteboard().watchesOtherPrograms()
               ? QString()
               : QStringLiteral("Clipboard sync is not available on this desktop");
}

QString ClipboardMonitor::entryTypeOf(const QString& text) {
    const bool link =
        text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    return link ? QStringLiteral("link") : QStringLiteral("text");
}

QCoro::Task<void> ClipboardMonitor::postEntry(const QString& text) {
    QJsonObject body;
    body.insert(QStringLiteral("content"), text);
    body.insert(QStringLiteral("entryType"), entryTypeOf(text));
    body.insert(QStringLiteral("sourceDevice"), kSourceDevice);
    // The reply body is not used; any error propagates to the caller's ServiceRequest::attempt.
    co_await ApiClient::shared().post<ClipboardItem>(kCollectionPath, std::move(body));
}

QCoro::Task<void> ClipboardMonitor::upload(QString text) {
    // attempt yields false on failure, using the given text for the failure report. The success
    // message and the reload follow only when it succeeds.
    const bool posted =
        co_await ServiceRequest::attempt(postEntry(text), QStringLiteral("Sync failed"));
    if (!posted) {
        co_return;
    }
    showStatus(QStringLiteral("Clipboard synced!"));
    // Here the message comes before the reload; addManual and clearNonPinned reload first and
    // report after.
    co_await reloadEntries();
}

QCoro::Task<void> ClipboardMonitor::reloadEntries() {
    // Copied out of the member before loadEntries reassigns m_listFilter from these same values.
    const ListFilter filter = m_listFilter;
    co_await loadEntries(filter.entryType, filter.pinned, filter.search);
}

QCoro::Task<void> ClipboardMonitor::loadEntries(std::optional<QString> entryType,
                                                std::optional<bool> pinned,
                                                std::optional<QString> search) {
    // Stored before the request, so even a failed load changes the filter that later reloads use.
    m_listFilter = ListFilter{entryType, pinned, search};
    // Only a first page of 50 entries is requested; no further pages are fetched here.
    QString path = kCollectionPath + QStringLiteral("?pageSize=50");
    if (entryType) {
        path += QStringLiteral("&entryType=") + *entryType;
    }
    // An unset or false flag adds nothing, so only pinned entries can be narrowed to, never only
    // unpinned ones.
    if (pinned.value_or(false)) {
        path += QStringLiteral("&pinned=true");
    }
    // An empty search is dropped; any other is percent-encoded as a query value.
    if (search && !search->isEmpty()) {
        path += QStringLiteral("&search=") + encodeQueryValue(*search);
    }
    // A list that cannot be loaded stays as it was, without a word; the page keeps showing it.
    auto response = co_await m_listLoad.attempt(ApiClient::shared().get<QList<ClipboardItem>>(path),
                                                std::nullopt);
    // Without a response or without data, AppState is left untouched.
    if (response && response->data) {
        AppState::shared().setClipboardEntries(std::move(*response->data));
    }
}

QCoro::Task<bool> ClipboardMonitor::addManual(QString text) {
    const bool added = co_await ServiceRequest::attempt(
        postEntry(text), QStringLiteral("Failed to add clipboard entry"));
    if (!added) {
        co_return false;
    }
    co_await reloadEntries();
    showStatus(QStringLiteral("Clipboard entry added"));
    co_return true;
}

// A pin change is applied to the matching local entry instead of a reload, so a filter such as
// Pinned is not re-applied until the next load.
QCoro::Task<void> ClipboardMonitor::togglePin(QString id, bool pinned) {
    QJsonObject body;
    body.insert(QStringLiteral("pinned"), pinned);
    const auto updated = co_await ServiceRequest::attempt(
        ApiClient::shared().put<ClipboardItem>(entryPath(id), std::move(body)),
        QStringLiteral("Failed to update pin"));
    if (!updated) {
        co_return;
    }
    AppState& state = AppState::shared();
    const auto& entries = state.clipboardEntries();
    const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                    [&](const ClipboardItem& entry) { return entry.id == id; });
    if (found == entries.cend()) {
        co_return;
    }
    // Found by id first, so editClipboardEntries is called only when the entry is present in the
    // current list.
    const qsizetype index = found - entries.cbegin();
    state.editClipboardEntries([&](QList<ClipboardItem>& list) { list[index].pinned = pinned; });
}

QCoro::Task<void> ClipboardMonitor::deleteEntry(QString id) {
    const bool deleted =
        co_await ServiceRequest::attempt(ApiClient::shared().deleteResource(entryPath(id)),
                                         QStringLiteral("Failed to delete entry"));
    if (!deleted) {
        co_return;
    }
    AppState& state = AppState::shared();
    const auto hasId = [&](const ClipboardItem& entry) { return entry.id == id; };
    // The edit runs only if some entry has the id; removeIf then drops every entry with it,
    // duplicates included.
    if (std::any_of(state.clipboardEntries().cbegin(), state.clipboardEntries().cend(), hasId)) {
        state.editClipboardEntries([&](QList<ClipboardItem>& list) { list.removeIf(hasId); });
    }
}

QCoro::Task<void> ClipboardMonitor::clearNonPinned() {
    // A DELETE on the collection path itself; the reload afterwards shows whatever the service
    // kept.
    const bool cleared =
        co_await ServiceRequest::attempt(ApiClient::shared().deleteResource(kCollectionPath),
                                         QStringLiteral("Failed to clear entries"));
    if (!cleared) {
        co_return;
    }
    co_await reloadEntries();
    showStatus(QStringLiteral("Cleared non-pinned entries"));
}

void ClipboardMonitor::pasteFromCloud(const ClipboardItem& item) {
    Pasteboard& board = pasteboard();
    board.writeText(item.content);
    // Marks the pasted text as seen, so the poll does not upload it back.
    m_lastChangeCount = board.changeCount();
    showStatus(QStringLiteral("Pasted from cloud!"));
}
