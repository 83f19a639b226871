/*
 * Moves captures through the on-disk outbox to the service. Captures come in through uploadFile,
 * uploadFromClipboard and keepFile, and resume takes in leftovers; every send then goes through
 * sendWaiting. That runs one pass at a time and folds the requests made during a pass into the
 * next one. A pass walks the waiting entries oldest first. It uploads each one, first looking for
 * it among the recent captures when an earlier answer was lost, then asks for a share link, and
 * writes every failure into the entry's record. m_waiting mirrors the outbox after each refresh;
 * m_current and m_transfer name the upload under way for progress and cancel.
 */
#include "capture/CaptureUploader.h"

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <QCoroSignal>

#include "account/AuthService.h"
#include "capture/CaptureKinds.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/JsonDecoding.h"
#include "core/Preferences.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "ui/ImageLoading.h"

namespace {

// Shown when a pass that should report failures stops on one worth retrying later.
const QString kKeptForLater = QStringLiteral(
    "Upload failed — the capture is kept and will upload when Quillnest is reachable");

// How many of the newest captures are looked through for one whose answer was lost.
constexpr int kArrivalLookback = 50;

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

// Capitalises only the first letter: "recording" gives "Recording uploaded!", and an empty type
// gives " uploaded!".
QString uploadedText(const QString& captureType) {
    QString text = captureType;
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text + QStringLiteral(" uploaded!");
}

}  // namespace

// The outbox is listed at once, so waiting() is filled before any send. The single-shot timer runs
// one pass per firing and is started again only by a pass that stops on a failure to retry later.
CaptureUploader::CaptureUploader(const QString& outboxDirectory, QObject* parent)
    : QObject(parent), m_outbox(outboxDirectory) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this,
            [this] { QCoro::connect(sendWaiting(), this, [] {}); });
    // The service is back: what waits goes now rather than at the next timer.
    connect(&ApiClient::shared(), &ApiClient::serviceReachableChanged, this, [this] {
        if (ApiClient::shared().isServiceReachable() && !m_waiting.isEmpty()) {
            QCoro::connect(sendWaiting(), this, [] {});
        }
    });
    refresh();
}

bool CaptureUploader::isAutoShareEnabled() {
    return Preferences::shared().autoShareLink();
}

// An empty clipboard is ignored silently. Otherwise the PNG bytes are written into the outbox
// before any upload, so a failed send loses nothing.
QCoro::Task<void> CaptureUploader::uploadFromClipboard() {
    const QByteArray png = Platform::get<Pasteboard>().pngData();
    if (png.isEmpty()) {
        co_return;
    }
    setStatus(QStringLiteral("Uploading screenshot..."));
    co_await keepAndSend(m_outbox.addBytes(png, CaptureKinds::kScreenshot, isAutoShareEnabled()));
}

namespace {

// A take that wrote nothing is no capture: its empty file goes.
bool isCaptureFile(const QString& path) {
    const QFileInfo file(path);
    if (file.isFile() && file.size() == 0) {
        QFile::remove(path);
    }
    return file.isFile() && file.size() > 0;
}

}  // namespace

// An empty file is deleted and nothing more happens. A screenshot's image goes on the clipboard
// before addFile moves the file into the outbox, so it is read from its first path.
QCoro::Task<void> CaptureUploader::uploadFile(QString path, QString captureType) {
    if (!isCaptureFile(path)) {
        co_return;
    }
    if (captureType == CaptureKinds::kScreenshot) {
        co_await copyToClipboard(path);
    }
    co_await keepAndSend(m_outbox.addFile(path, captureType, isAutoShareEnabled()));
}

QCoro::Task<void> CaptureUploader::copyToClipboard(QString path) {
    // Tickets count the requests: with screenshots 1 and 2, if 2 finishes decoding first it is
    // written and sets the mark to 2, and when 1 finishes later, 1 < 2 makes it return.
    const quint64 ticket = ++m_clipboardImagesAsked;
    // Decoded on a worker thread: a 4K screenshot takes longer to decode than a frame lasts.
    const QImage image = co_await ImageLoading::load(path);
    // Two screenshots taken in quick succession may finish decoding in either order: the newer
    // one stays on the clipboard.
    if (image.isNull() || ticket < m_clipboardImageWritten) {
        co_return;
    }
    m_clipboardImageWritten = ticket;
    Platform::get<Pasteboard>().writeImage(image);
}

// Puts a capture in the outbox without starting a pass; a failed move is only reported, and the
// listing is reread either way.
void CaptureUploader::keepFile(const QString& path, const QString& captureType) {
    if (!isCaptureFile(path)) {
        return;
    }
    const CaptureOutbox::Added added = m_outbox.addFile(path, captureType, isAutoShareEnabled());
    if (!added.item) {
        setStatus(QStringLiteral("Upload failed: ") + added.error);
    }
    refresh();
}

// m_tellFailure is read when a pass begins, so the pass this call starts (or the next one, when
// one is running) reports its failure on the status line.
QCoro::Task<void> CaptureUploader::keepAndSend(CaptureOutbox::Added added) {
    if (!added.item) {
        setStatus(QStringLiteral("Upload failed: ") + added.error);
        co_return;
    }
    refresh();
    m_tellFailure = true;
    co_await sendWaiting();
}

// At start: takes cut short are taken in with the current auto-share preference, then everything
// waiting is sent.
QCoro::Task<void> CaptureUploader::resume() {
    m_outbox.adoptLeftovers(isAutoShareEnabled());
    refresh();
    co_await sendWaiting();
}

// An id no longer in the outbox ends the retry silently. Otherwise clearing `stopped` lets the
// next pass pick the entry again; its old failure text stays until that try gives a new outcome.
QCoro::Task<void> CaptureUploader::retryNow(QString id) {
    std::optional<CaptureOutbox::Item> item = m_outbox.item(id);
    if (!item) {
        co_return;
    }
    item->stopped = false;
    m_outbox.update(*item);
    refresh();
    m_tellFailure = true;
    co_await sendWaiting();
}

void CaptureUploader::discard(const QString& id) {
    if (m_current == id) {
        return;  // being sent; the page offers no delete while it is
    }
    m_outbox.remove(id);
    refresh();
}

// The upload name is looked up in m_waiting, and an id not listed gives an empty name; with no
// transfer set the percent is 0.
std::optional<CaptureUploader::Progress> CaptureUploader::progress() const {
    if (!m_current) {
        return std::nullopt;
    }
    QString name;
    for (const CaptureOutbox::Item& item : m_waiting) {
        if (item.id == *m_current) {
            name = item.uploadName;
        }
    }
    return Progress{*m_current, name, m_transfer ? m_transfer->percent() : 0};
}

// Only the upload under way can be cancelled; send sees the cancel as a failure on a cancelled
// transfer and puts the entry back as stopped.
void CaptureUploader::cancel(const QString& id) {
    if (m_current == id && m_transfer) {
        m_transfer->cancel();
    }
}

// A stopped entry with no failure text, as after a cancel, counts as waiting rather than failed.
CaptureUploader::Stage CaptureUploader::stageOf(const CaptureOutbox::Item& item) const {
    if (m_current == item.id) {
        return Stage::uploading;
    }
    return item.failure.isEmpty() ? Stage::waiting : Stage::failed;
}

// The whole outbox is read again, which also completes or drops half-written entries.
void CaptureUploader::refresh() {
    m_waiting = m_outbox.items();
    Q_EMIT waitingChanged();
}

QCoro::Task<void> CaptureUploader::sendWaiting() {
    // Example: a pass covering request 1 is running when requests 2 and 3 come. When it ends, 2
    // starts a pass covering up to 3, and 3, which waits while that pass runs, then finds 3 done
    // and returns.
    const quint64 ticket = ++m_passesAsked;
    while (m_passRunning) {
        co_await qCoro(this, &CaptureUploader::passEnded);
    }
    // A pass that began after this one was asked for has done its work.
    if (m_passesDone >= ticket) {
        co_return;
    }
    m_passRunning = true;
    const quint64 covered = m_passesAsked;
    co_await runPass();
    m_passesDone = covered;
    m_passRunning = false;
    Q_EMIT passEnded();
}

QCoro::Task<void> CaptureUploader::runPass() {
    // Taken and cleared at the start, so one request to report failures covers exactly one pass.
    const bool tellFailure = std::exchange(m_tellFailure, false);
    // A pending timed retry is dropped while this pass runs; the end of the pass starts the timer
    // again if it is still needed.
    m_retryTimer.stop();
    QStringList refused;
    QStringList sentTypes;
    std::optional<Outcome> stoppedBy;
    // Each capture once per pass, even should its record not take the outcome.
    QSet<QString> tried;
    for (;;) {
        // Read again each round: the last send removed or rewrote its entry, and captures may have
        // been added meanwhile.
        refresh();
        std::optional<CaptureOutbox::Item> next;
        for (const CaptureOutbox::Item& item : m_waiting) {
            if (!item.stopped && !tried.contains(item.id)) {
                next = item;
                break;
            }
        }
        if (!next) {
            break;
        }
        tried.insert(next->id);
        // Set before the signal, so stageOf already shows this entry as uploading.
        m_current = next->id;
        Q_EMIT waitingChanged();
        const Outcome outcome = co_await send(*next);
        m_current.reset();
        if (outcome == Outcome::sent) {
            sentTypes.append(next->captureType);
            // A success resets the retry schedule and lets the next failure emit sendingFailed
            // again.
            m_schedule.reset();
            m_failureSignalled = false;
            continue;
        }
        if (outcome == Outcome::cancelled) {
            continue;
        }
        // Read back for the failure text failed() stored; refused entries are passed over so the
        // rest still go.
        std::optional<CaptureOutbox::Item> kept = m_outbox.item(next->id);
        if (outcome == Outcome::refused) {
            refused.append(kept ? kept->failure : QString());
            continue;
        }
        // later or needsSignIn end the pass, since the entries after it would fail the same way.
        stoppedBy = outcome;
        break;
    }
    refresh();
    // sendingFailed is emitted once per run of failures; after that the retries run silently until
    // a send succeeds.
    if (stoppedBy == Outcome::later) {
        m_retryTimer.start(m_schedule.next());
        if (!std::exchange(m_failureSignalled, true)) {
            Q_EMIT sendingFailed();
        }
    }
    // One line for the whole pass: the captures sent, else why they were not.
    if (sentTypes.size() == 1) {
        setStatus(uploadedText(sentTypes.first()));
    } else if (sentTypes.size() > 1) {
        setStatus(QStringLiteral("%1 captures uploaded").arg(sentTypes.size()));
    } else if (tellFailure && !refused.isEmpty()) {
        setStatus(QStringLiteral("Upload failed: ") + refused.last());
    } else if (tellFailure && stoppedBy == Outcome::later) {
        setStatus(kKeptForLater);
    } else if (tellFailure && stoppedBy == Outcome::needsSignIn) {
        setStatus(QStringLiteral("Upload failed: Sign in to upload"));
    }
}

// The record keeps the stage reached: without uploadedId the file is uploaded, or found already
// there, and with it only the share link is left, so a retry does not send the file twice.
QCoro::Task<CaptureUploader::Outcome> CaptureUploader::send(CaptureOutbox::Item item) {
    if (!item.uploadedId) {
        std::optional<CaptureItem> arrived;
        if (item.mayHaveArrived) {
            try {
                arrived = co_await findArrived(item);
            } catch (const ApiFailure& failure) {
                co_return failed(item, failure);
            }
        }
        if (!arrived) {
            // From here until a clear answer the service may get it.
            item.mayHaveArrived = true;
            m_outbox.update(item);
            ApiClient::FormFields fields;
            fields.append({QStringLiteral("captureType"), item.captureType});
            // The transfer lives only for this upload; m_transfer lets progress() and cancel()
            // reach it, and its progress signal is relayed.
            const auto transfer = std::make_unique<Transfer>();
            m_transfer = transfer.get();
            connect(transfer.get(), &Transfer::progressed, this, &CaptureUploader::progressed);
            try {
                ApiResponse<CaptureItem> response =
                    co_await ApiClient::shared().uploadFile<CaptureItem>(
                        QStringLiteral("/captures/upload"), item.path, item.uploadName,
                        item.mimeType, fields, transfer.get());
                if (!response.data) {
                    // Accepted without saying as what: there is nothing more to do with it.
                    m_outbox.remove(item.id);
                    co_return Outcome::sent;
                }
                arrived = std::move(response.data);
            } catch (const ApiFailure& failure) {
                if (transfer->wasCancelled()) {
                    // Back to waiting, until the user sends it again.
                    item.failure.clear();
                    item.stopped = true;
                    m_outbox.update(item);
                    co_return Outcome::cancelled;
                }
                co_return failed(item, failure);
            }
        }
        // Any older copy with the same id is dropped and the new one put first, so the head of the
        // list is this capture when the lookup below runs.
        const CaptureItem added = *arrived;
        AppState::shared().editRecentCaptures([&](QList<CaptureItem>& list) {
            list.removeIf([&](const CaptureItem& known) { return known.id == added.id; });
            list.prepend(added);
        });
        // Kept before the share link is asked for, so a failed link leads only to the link being
        // retried.
        item.uploadedId = arrived->id;
        item.mayHaveArrived = false;
        item.failure.clear();
        m_outbox.update(item);
    }
    std::optional<QString> link;
    if (item.wantsShareLink) {
        const QJsonObject body{{QStringLiteral("captureId"), *item.uploadedId}};
        try {
            const ApiResponse<ShareResponse> created =
                co_await ApiClient::shared().post<ShareResponse>(QStringLiteral("/shares"), body);
            if (created.data) {
                link = AuthService::shareLink(created.data->slug);
            }
        } catch (const ApiFailure& failure) {
            const Outcome outcome = failed(item, failure);
            // A link the service refuses (the capture was deleted meanwhile) is not retried.
            if (outcome != Outcome::refused) {
                co_return outcome;
            }
        }
    }
    // The head of the recent captures is used when it is this capture; otherwise a plain record is
    // built from the entry, with size 0 and the link.
    const CaptureItem capture =
        AppState::shared().recentCaptures().value(0).id == *item.uploadedId
            ? AppState::shared().recentCaptures().value(0)
            : CaptureItem{
                  *item.uploadedId, item.uploadName, item.mimeType, 0, item.captureType, {}, link};
    Q_EMIT captureSent(item, capture, link);
    // The entry leaves the outbox only after captureSent has been emitted.
    m_outbox.remove(item.id);
    co_return Outcome::sent;
}

// Matches the upload name, the local file's byte size and the type among the 50 newest captures,
// taking the first match; a failed request throws to send, which records it.
QCoro::Task<std::optional<CaptureItem>> CaptureUploader::findArrived(CaptureOutbox::Item item) {
    const qint64 size = QFileInfo(item.path).size();
    ApiResponse<QList<CaptureItem>> recent = co_await ApiClient::shared().get<QList<CaptureItem>>(
        QStringLiteral("/captures?limit=") + QString::number(kArrivalLookback));
    for (const CaptureItem& capture : recent.data.value_or(QList<CaptureItem>{})) {
        if (capture.filename == item.uploadName && capture.sizeBytes == size &&
            capture.captureType == item.captureType) {
            co_return capture;
        }
    }
    co_return std::nullopt;
}

// Sorts the failure: unreadable local files, 413 and other 4xx answers are refused, and 401 needs
// a sign-in. Transport errors, requests never sent, 408, 429, 5xx, other statuses and unknown
// failures are retried later.
CaptureUploader::Outcome CaptureUploader::failed(CaptureOutbox::Item& item,
                                                 const ApiFailure& failure) {
    Outcome outcome = Outcome::later;
    if (const auto* local = dynamic_cast<const LocalFileError*>(&failure)) {
        item.failure =
            QStringLiteral("Cannot read the capture: ") + QString::fromStdString(local->what());
        outcome = Outcome::refused;
    } else if (const auto* transport = dynamic_cast<const TransportError*>(&failure)) {
        item.failure = transport->isTimeout() ? QStringLiteral("Quillnest did not answer in time")
                                              : QStringLiteral("Quillnest cannot be reached");
    } else if (const auto* refusal = dynamic_cast<const ApiClientError*>(&failure)) {
        const int status = refusal->status();
        if (!refusal->wasSent()) {
            item.failure = QStringLiteral("The Quillnest address in the settings cannot be used");
        } else if (status == 401) {
            item.failure = QStringLiteral("Sign in to upload");
            outcome = Outcome::needsSignIn;
        } else if (status == 408 || status == 429) {
            item.failure = QStringLiteral("Quillnest is busy (HTTP %1)").arg(status);
        } else if (status >= 500) {
            item.failure = QStringLiteral("Quillnest answered with an error (HTTP %1)").arg(status);
        } else if (status == 413) {
            item.failure = refusal->tooLargeText();
            outcome = Outcome::refused;
        } else if (status >= 400) {
            item.failure = QStringLiteral("Quillnest refused the capture (HTTP %1)").arg(status);
            outcome = Outcome::refused;
        } else {
            item.failure =
                QStringLiteral("Quillnest's answer could not be read (HTTP %1)").arg(status);
        }
    } else {
        item.failure = QStringLiteral("Quillnest's answer could not be read");
    }
    // A clear refusal means the service did not keep it.
    if (outcome == Outcome::refused || outcome == Outcome::needsSignIn) {
        item.mayHaveArrived = false;
    }
    // A refused share link leaves the entry sendable, since it already has uploadedId. Any other
    // outcome, including later, clears a stop set earlier.
    item.stopped = outcome == Outcome::refused && !item.uploadedId;
    m_outbox.update(item);
    return outcome;
}
