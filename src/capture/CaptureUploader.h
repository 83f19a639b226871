#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include "capture/CaptureOutbox.h"
#include "core/ApiClient.h"
#include "core/ApiFailure.h"
#include "core/RetrySchedule.h"
#include "core/WireRecords.h"

// The one way a capture reaches the service: it goes into the outbox first, then the waiting
// captures are sent one at a time in the order taken, each with its share link when one is
// wanted, and leave the outbox only once the service has them. What could not be sent is tried
// again: after a growing wait, as soon as the service answers again, at start and after a
// sign-in. Never throws; the status says how it went.
class CaptureUploader : public QObject {
    Q_OBJECT

public:
    // What a capture in the outbox is doing.
    enum class Stage { waiting, uploading, failed };

    explicit CaptureUploader(const QString& outboxDirectory, QObject* parent = nullptr);

    CaptureOutbox& outbox() { return m_outbox; }

    // Keeps the PNG on the clipboard and sends it; nothing when there is none.
    QCoro::Task<void> uploadFromClipboard();
    // Keeps a capture file (moved into the outbox) and sends it. A missing file does nothing (a
    // cancelled window capture ends this way). A screenshot is also put on the clipboard.
    QCoro::Task<void> uploadFile(QString path, QString captureType);
    // Keeps a capture file to be sent later (the program is quitting).
    void keepFile(const QString& path, const QString& captureType);

    // Sends what waits; ends once this pass is over (everything sent, or the service cannot
    // take more now). Passes asked for while one runs are joined into the next one.
    QCoro::Task<void> sendWaiting();
    // At start: takes in what an interrupted take left behind, then sends what waits.
    QCoro::Task<void> resume();
    // Sends this capture now, even one the service refused before.
    QCoro::Task<void> retryNow(QString id);
    // Removes a capture from the outbox without sending it.
    void discard(const QString& id);

    // The captures waiting, the oldest first, as last read.
    const QList<CaptureOutbox::Item>& waiting() const { return m_waiting; }
    Stage stageOf(const CaptureOutbox::Item& item) const;

    // Whether an upload is under way.
    bool isUploading() const { return m_current.has_value(); }

    // The capture being sent and how far it got.
    struct Progress {
        QString id;
        QString uploadName;
        int percent = 0;
    };
    std::optional<Progress> progress() const;
    // Stops sending this capture; it waits, without automatic tries, until "Retry now".
    void cancel(const QString& id);

    // Absent preference: on.
    static bool isAutoShareEnabled();

    // Tests shorten the waits between automatic tries.
    void setRetryDelays(RetrySchedule::Delays delays) { m_schedule.setDelays(std::move(delays)); }

Q_SIGNALS:
    // The waiting captures or what one of them is doing changed.
    void waitingChanged();
    // The service has a capture (and its share link, when one was made); the capture's file is
    // still there while this is emitted.
    void captureSent(const CaptureOutbox::Item& item, const CaptureItem& capture,
                     const std::optional<QString>& shareLink);
    // Sending failed in a way that will be retried; once until something is sent again.
    void sendingFailed();
    // The capture being sent got further (see progress()).
    void progressed();
    void passEnded();

private:
    enum class Outcome { sent, refused, later, needsSignIn, cancelled };

    QCoro::Task<void> keepAndSend(CaptureOutbox::Added added);
    // Puts the screenshot at `path` on the clipboard, decoded off the UI thread.
    QCoro::Task<void> copyToClipboard(QString path);
    QCoro::Task<void> runPass();
    QCoro::Task<Outcome> send(CaptureOutbox::Item item);
    // The capture the service already has under this take's name and size, if any.
    QCoro::Task<std::optional<CaptureItem>> findArrived(CaptureOutbox::Item item);
    // What a failed request means for the capture; its reason is kept with it.
    Outcome failed(CaptureOutbox::Item& item, const ApiFailure& failure);
    void refresh();
    void announce(const QString& message);

    CaptureOutbox m_outbox;
    QList<CaptureOutbox::Item> m_waiting;
    std::optional<QString> m_current;
    QPointer<Transfer> m_transfer;
    RetrySchedule m_schedule;
    QTimer m_retryTimer;
    bool m_passRunning = false;
    quint64 m_passesAsked = 0;
    quint64 m_passesDone = 0;
    // The user acted (a new capture, a retry): a failure of the next pass is told.
    bool m_tellFailure = false;
    bool m_failureSignalled = false;
    // Screenshots asked onto the clipboard, and the newest of them written there.
    quint64 m_clipboardImagesAsked = 0;
    quint64 m_clipboardImageWritten = 0;
};
