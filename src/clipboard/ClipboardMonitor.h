#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include "core/ServiceRequest.h"
#include "core/WireRecords.h"

// Keeps the clipboard history in the cloud: while monitoring, every new text on the desktop's
// clipboard is uploaded at the next poll; the history itself lives in
// AppState::clipboardEntries. Never throws: outcomes reach the user through
// AppState::statusMessage.
class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)

public:
    static inline const QString kSourceDevice = QStringLiteral("linux");
    static constexpr std::chrono::milliseconds kPollInterval{1000};

    // Needs the Pasteboard installed: what is on the clipboard at creation counts as seen.
    static ClipboardMonitor& shared();

    bool isMonitoring() const { return m_isMonitoring; }

    // Text already on the clipboard when monitoring starts is not uploaded. Starting twice
    // keeps one poll.
    void startMonitoring();
    void stopMonitoring();

    // Uploads the clipboard's current text, if it has one and it is not marked secret; the
    // upload runs on its own and this returns at once.
    void syncClipboard();

    // The first page of entries; a failure leaves the list as it was, without a message. The
    // filter is kept for the reloads after a sync, an addition or a clear, so that they list
    // what the page asked for.
    QCoro::Task<void> loadEntries(std::optional<QString> entryType = std::nullopt,
                                  std::optional<bool> pinned = std::nullopt,
                                  std::optional<QString> search = std::nullopt);
    // True once the service has the entry (the list is then reloaded); false after a failure,
    // which the status message reports.
    QCoro::Task<bool> addManual(QString text);
    QCoro::Task<void> togglePin(QString id, bool pinned);
    QCoro::Task<void> deleteEntry(QString id);
    QCoro::Task<void> clearNonPinned();

    // Puts the entry's text on the clipboard; the poll will not upload it again.
    void pasteFromCloud(const ClipboardItem& item);

    // One line saying that automatic sync cannot work on this desktop (its clipboard shows no
    // change made in another program while our windows are unfocused); empty where it can.
    static QString unavailableReason();

    // "link" for a text that starts with "http://" or "https://" exactly, else "text".
    static QString entryTypeOf(const QString& text);

Q_SIGNALS:
    void isMonitoringChanged();

private:
    ClipboardMonitor();

    void poll();
    void setMonitoring(bool monitoring);
    QCoro::Task<void> upload(QString text);
    // Throws what the API client throws.
    QCoro::Task<void> postEntry(const QString& text);

    std::unique_ptr<QTimer> m_timer;
    qint64 m_lastChangeCount = 0;
    bool m_isMonitoring = false;
    // The filter of the last load.
    struct ListFilter {
        std::optional<QString> entryType;
        std::optional<bool> pinned;
        std::optional<QString> search;
    };
    QCoro::Task<void> reloadEntries();

    LatestRequest m_listLoad;
    ListFilter m_listFilter;
};
