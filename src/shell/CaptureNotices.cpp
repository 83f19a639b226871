/*
 * Turns the capture service's and uploader's signals into desktop notices. A sent capture gets a
 * notice with its link or file name, a picture for screenshots, and link actions. A failed send
 * and a starting recording each get a plain notice, and long uploads get a progress notice that is
 * updated in place. Every notice goes through notify. It keeps the id of the one progress notice
 * in m_progressNotice, replaces that notice with the final result, and records each notice's link
 * so onActionInvoked can copy or open it later.
 */
#include "shell/CaptureNotices.h"

#include <QFile>

#include "capture/CaptureKinds.h"
#include "capture/CaptureService.h"
#include "core/Preferences.h"
#include "platform/DesktopServices.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "ui/ImageLoading.h"

CaptureNotices::CaptureNotices(CaptureService& captures, std::function<void()> showCaptures,
                               QObject* parent)
    : QObject(parent), m_captures(captures), m_showCaptures(std::move(showCaptures)) {
    CaptureUploader& uploader = captures.uploader();
    connect(&uploader, &CaptureUploader::captureSent, this,
            [this](const CaptureOutbox::Item& item, const CaptureItem&,
                   const std::optional<QString>& link) {
                // Opened now: the outbox lets the file go once this signal is handled.
                auto file = std::make_shared<QFile>(item.path);
                // When the file cannot be opened the pointer becomes null, and announceSent then
                // shows no picture instead of failing.
                if (!file->open(QIODevice::ReadOnly)) {
                    file.reset();
                }
                // QCoro::connect runs the coroutine without waiting for it; the empty callback
                // only discards its end.
                QCoro::connect(announceSent(item.captureType, file, item.uploadName, link), this,
                               [] {});
            });
    connect(&uploader, &CaptureUploader::sendingFailed, this, [this] {
        QCoro::connect(notify({QStringLiteral("Upload failed — the capture is kept and will "
                                              "upload when Quillnest is reachable"),
                               {},
                               {},
                               {{Notifications::kDefaultAction, QString()}},
                               {},
                               0},
                              std::nullopt),
                       this, [] {});
    });
    connect(&captures, &CaptureService::isRecordingChanged, this, [this] {
        if (m_captures.isRecording()) {
            QCoro::connect(notify({QStringLiteral("Recording the screen — Super+Shift+R or the "
                                                  "tray to stop"),
                                   {},
                                   {},
                                   {},
                                   {},
                                   0},
                                  std::nullopt),
                           this, [] {});
        }
    });
    connect(&captures, &CaptureService::uploadProgressed, this, &CaptureNotices::onProgress);
    // An upload that ended without a result (cancelled, or to be tried again) takes its
    // progress notice with it.
    connect(&captures, &CaptureService::waitingCapturesChanged, this, [this] {
        const std::optional<CaptureUploader::Progress> progress = m_captures.uploadProgress();
        // Nothing needs closing when no upload is followed or the followed one is still the one in
        // progress.
        if (m_progressOf.isEmpty() || (progress && progress->id == m_progressOf)) {
            return;
        }
        m_progressOf.clear();
        if (m_progressNotice != 0 && Platform::has<Notifications>()) {
            // std::exchange zeroes the stored id before closing, so the next notice does not try
            // to replace the closed one.
            Platform::get<Notifications>().close(std::exchange(m_progressNotice, 0));
        }
    });
    // Without a notification service no actions can arrive, so the connection is skipped.
    if (Platform::has<Notifications>()) {
        connect(&Platform::get<Notifications>(), &Notifications::actionInvoked, this,
                &CaptureNotices::onActionInvoked);
    }
}

QCoro::Task<void> CaptureNotices::announceSent(QString captureType, std::shared_ptr<QIODevice> file,
                                               QString fileName, std::optional<QString> link) {
    // The link is copied before notify checks the preference, so copying works even with
    // notifications turned off.
    if (link && Preferences::shared().copyShareLink()) {
        Platform::get<Pasteboard>().writeText(*link);
    }
    Notifications::Notice notice;
    notice.title = captureType == CaptureKinds::kRecording ? QStringLiteral("Recording uploaded")
                                                           : QStringLiteral("Screenshot uploaded");
    // Without a link, the uploaded file's name is the body.
    notice.body = link.value_or(fileName);
    if (Preferences::shared().showNotifications() && captureType == CaptureKinds::kScreenshot &&
        file) {
        const QSize box(kPictureSize, kPictureSize);
        // The coroutine waits here while the picture is loaded, scaled to fit a 256 by 256 box.
        notice.image = co_await ImageLoading::load(file, box);
    }
    // Pairs built by name: GCC 12 mishandles braced lists in coroutines.
    notice.actions.append(QPair<QString, QString>(Notifications::kDefaultAction, QString()));
    if (link) {
        notice.actions.append(QPair<QString, QString>(kCopyLink, QStringLiteral("Copy link")));
        notice.actions.append(QPair<QString, QString>(kOpen, QStringLiteral("Open")));
    }
    co_await notify(std::move(notice), link);
}

void CaptureNotices::onProgress() {
    const std::optional<CaptureUploader::Progress> progress = m_captures.uploadProgress();
    if (!progress) {
        return;
    }
    // The first report of a new upload only starts its clock and shows nothing.
    if (progress->id != m_progressOf) {
        m_progressOf = progress->id;
        m_progressClock.start();
        m_progressShown = -1;
        return;
    }
    // Long uploads only, and a new notice for every few percent, not for every packet.
    constexpr int kStep = 5;
    // With a 2000 ms delay and a step of 5, a first notice might show 37 %; the next one waits for
    // 42 %.
    if (m_progressClock.elapsed() < kProgressAfterMs ||
        (m_progressShown >= 0 && progress->percent < m_progressShown + kStep)) {
        return;
    }
    m_progressShown = progress->percent;
    Notifications::Notice notice;
    notice.title = QStringLiteral("Uploading ") + progress->uploadName;
    notice.progress = progress->percent;
    // The notice replaces the current progress notice, or replaces nothing while the id is still
    // 0.
    notice.replaces = m_progressNotice;
    QCoro::connect(notify(std::move(notice), std::nullopt), this, [] {});
}

QCoro::Task<void> CaptureNotices::notify(Notifications::Notice notice,
                                         std::optional<QString> link) {
    // When notices are off or there is no service, nothing is shown and no link is recorded.
    if (!Preferences::shared().showNotifications() || !Platform::has<Notifications>()) {
        co_return;
    }
    const bool isProgress = notice.progress.has_value();
    if (!isProgress) {
        // The result takes the place of the progress shown so far.
        notice.replaces = std::exchange(m_progressNotice, 0);
        m_progressOf.clear();
    }
    // The followed upload is noted before the await, so a change during the await can be detected
    // afterwards.
    const QString progressOf = m_progressOf;
    const std::optional<quint32> id = co_await Platform::get<Notifications>().show(notice);
    if (id && link) {
        // The id is linked only when the service returned one; otherwise actions on this notice
        // find no link.
        m_links.insert(*id, *link);
    }
    if (id && isProgress) {
        // The upload may have ended while the notice was on its way.
        if (!progressOf.isEmpty() && progressOf == m_progressOf) {
            // Two notices shown before the first one's id came back: keep one.
            if (m_progressNotice != 0 && m_progressNotice != *id) {
                Platform::get<Notifications>().close(m_progressNotice);
            }
            m_progressNotice = *id;
        } else {
            // The upload ended, or another one began, while this notice was being shown, so it is
            // already stale.
            Platform::get<Notifications>().close(*id);
        }
    }
}

void CaptureNotices::onActionInvoked(quint32 id, const QString& key) {
    // An unknown id yields an empty string, which turns "Copy link" and "Open" into no-ops.
    const QString link = m_links.value(id);
    if (key == kCopyLink && !link.isEmpty()) {
        Platform::get<Pasteboard>().writeText(link);
    } else if (key == kOpen && !link.isEmpty()) {
        QCoro::connect(Platform::get<DesktopServices>().openInBrowser(QUrl(link)), this,
                       [](bool) {});
    } else if (key == Notifications::kDefaultAction) {
        m_showCaptures();
    }
}
