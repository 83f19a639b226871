#include "capture/CaptureService.h"

#include <chrono>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QUuid>

#include <QCoroSignal>
#include <QCoroTimer>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/MimeTypes.h"
#include "core/PercentEncoding.h"
#include "core/Preferences.h"
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/ScreenRecorder.h"
#include "platform/ScreenshotLauncher.h"

namespace {

using namespace std::chrono_literals;

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

bool isMediaType(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("image/")) ||
           mimeType.startsWith(QLatin1String("video/"));
}

}  // namespace

CaptureService& CaptureService::shared() {
    static CaptureService* instance = new CaptureService;
    return *instance;
}

CaptureService::CaptureService() : m_cache(CaptureCache::defaultDirectory()) {}

// --- Screenshots and uploads -------------------------------------------------------------------

QCoro::Task<void> CaptureService::captureScreenshot() {
    try {
        Pasteboard& pasteboard = Platform::get<Pasteboard>();
        const qint64 before = pasteboard.changeCount();
        QStringList arguments{QStringLiteral("-i"), QStringLiteral("-c")};
        const std::optional<int> status =
            co_await Platform::get<ScreenshotLauncher>().run(std::move(arguments));
        if (status != 0) {
            co_return;
        }
        // Only a clipboard that changed after the tool started holds this capture: a cancelled
        // selection must never upload an older image. The X server's notice of the new owner
        // can arrive a moment after the tool's exit status, so it gets a short grace period.
        for (int waited = 0; pasteboard.changeCount() == before && waited < 50; ++waited) {
            co_await QCoro::sleepFor(20ms);
        }
        if (pasteboard.changeCount() == before) {
            co_return;
        }
        co_await uploadFromClipboard();
    } catch (...) {
        // A tool that cannot run ends the capture without a message.
    }
}

QCoro::Task<void> CaptureService::captureFullScreen() {
    const QString path = temporaryCapturePath(QStringLiteral("png"));
    QStringList arguments{QStringLiteral("-x"), path};
    co_await captureToFile(std::move(arguments), path);
}

QCoro::Task<void> CaptureService::captureWindow() {
    const QString path = temporaryCapturePath(QStringLiteral("png"));
    QStringList arguments{QStringLiteral("-w"), QStringLiteral("-o"), path};
    co_await captureToFile(std::move(arguments), path);
}

QCoro::Task<void> CaptureService::captureToFile(QStringList arguments, QString path) {
    std::optional<int> status;
    try {
        status = co_await Platform::get<ScreenshotLauncher>().run(std::move(arguments));
    } catch (...) {
    }
    // Only whether the tool ran matters: the file alone tells whether there is a capture.
    if (!status) {
        co_return;
    }
    co_await uploadFile(std::move(path), kScreenshot);
}

QCoro::Task<void> CaptureService::uploadFromClipboard() {
    const QByteArray png = Platform::get<Pasteboard>().pngData();
    if (png.isEmpty()) {
        co_return;
    }
    setStatus(QStringLiteral("Uploading screenshot..."));
    co_await uploadCapture(png,
                           QStringLiteral("screenshot_") + dateString() + QStringLiteral(".png"),
                           QStringLiteral("image/png"), kScreenshot);
}

QCoro::Task<void> CaptureService::uploadFile(QString path, QString captureType) {
    if (!QFileInfo::exists(path)) {
        co_return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setStatus(QStringLiteral("Upload failed"));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setStatus(QStringLiteral("Upload failed"));
        co_return;
    }
    file.close();
    if (captureType == kScreenshot) {
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) {
            Platform::get<Pasteboard>().writeImage(image);
        }
    }
    const QString mimeType =
        captureType == kRecording ? QStringLiteral("video/mp4") : QStringLiteral("image/png");
    const bool accepted =
        co_await uploadCapture(bytes, uploadFileName(captureType), mimeType, captureType);
    if (accepted) {
        QFile::remove(path);
    }
}

QCoro::Task<bool> CaptureService::uploadCapture(QByteArray bytes, QString filename,
                                                QString mimeType, QString captureType) {
    std::optional<CaptureItem> item;
    try {
        ApiClient::FormFields fields;
        fields.append({QStringLiteral("captureType"), captureType});
        ApiResponse<CaptureItem> response = co_await ApiClient::shared().upload<CaptureItem>(
            QStringLiteral("/captures/upload"), std::move(bytes), filename, mimeType, fields);
        item = std::move(response.data);
    } catch (...) {
        setStatus(QStringLiteral("Upload failed"));
        co_return false;
    }
    if (!item) {
        co_return true;
    }
    AppState::shared().editRecentCaptures([&](QList<CaptureItem>& list) { list.prepend(*item); });
    if (isAutoShareEnabled()) {
        co_await createShareLink(item->id);
    }
    QString done = captureType;
    if (!done.isEmpty()) {
        done[0] = done[0].toUpper();
    }
    setStatus(done + QStringLiteral(" uploaded!"));
    co_return true;
}

bool CaptureService::isAutoShareEnabled() {
    return Preferences::shared().autoShareLink();
}

QCoro::Task<void> CaptureService::createShareLink(QString captureId) {
    try {
        QJsonObject body{{QStringLiteral("captureId"), captureId}};
        co_await ApiClient::shared().post<ShareResponse>(QStringLiteral("/shares"), body);
    } catch (...) {
        // The upload has succeeded; a missing link is not worth a message.
    }
}

QString CaptureService::dateString() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString CaptureService::temporaryCapturePath(const QString& extension) {
    return QDir::tempPath() + QStringLiteral("/quillnest_") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
           extension;
}

QString CaptureService::uploadFileName(const QString& captureType) {
    const QString extension =
        captureType == kRecording ? QStringLiteral("mp4") : QStringLiteral("png");
    return captureType + QLatin1Char('_') + dateString() + QLatin1Char('.') + extension;
}

// --- Recording ---------------------------------------------------------------------------------

ScreenRecorder& CaptureService::recorder() {
    ScreenRecorder& current = Platform::get<ScreenRecorder>();
    if (m_connectedRecorder != &current) {
        if (m_connectedRecorder) {
            disconnect(m_connectedRecorder, nullptr, this, nullptr);
        }
        connect(&current, &ScreenRecorder::started, this, &CaptureService::onRecorderStarted);
        connect(&current, &ScreenRecorder::failed, this, &CaptureService::onRecorderFailed);
        connect(&current, &ScreenRecorder::finished, this, &CaptureService::onRecorderFinished);
        m_connectedRecorder = &current;
    }
    return current;
}

void CaptureService::setRecordingState(RecordingState state) {
    const bool wasRecording = isRecording();
    m_state = state;
    if (wasRecording != isRecording()) {
        Q_EMIT isRecordingChanged();
    }
}

QCoro::Task<void> CaptureService::startRecording() {
    if (m_state != RecordingState::idle) {
        co_return;
    }
    ScreenRecorder& screenRecorder = recorder();
    m_recordingPath = temporaryCapturePath(QStringLiteral("mp4"));
    setRecordingState(RecordingState::starting);
    screenRecorder.start(*m_recordingPath);
    // The recorder answers every start with exactly one queued report.
    co_await qCoro(this, &CaptureService::recorderReported);
}

QCoro::Task<void> CaptureService::stopRecording() {
    if (m_state != RecordingState::recording) {
        co_return;
    }
    setRecordingState(RecordingState::finishing);
    setStatus(QStringLiteral("Uploading recording..."));
    recorder().stop();
    // The movie is read only once the recorder has closed it.
    co_await qCoro(this, &CaptureService::recorderReported);
    if (m_recordingPath) {
        co_await uploadFile(*m_recordingPath, kRecording);
    }
}

void CaptureService::onRecorderStarted() {
    if (m_state != RecordingState::starting) {
        return;
    }
    setRecordingState(RecordingState::recording);
    setStatus(QStringLiteral("Recording..."));
    Q_EMIT recorderReported();
}

void CaptureService::onRecorderFailed(const QString& description) {
    switch (m_state) {
        case RecordingState::idle:
            return;
        case RecordingState::finishing:
            // A stop was asked for: what was recorded up to the failure is still the recording.
            setRecordingState(RecordingState::idle);
            break;
        case RecordingState::starting:
        case RecordingState::recording:
            // A recording that broke off keeps its movie in the temporary folder.
            setRecordingState(RecordingState::idle);
            setStatus(QStringLiteral("Recording failed: ") + description);
            break;
    }
    Q_EMIT recorderReported();
}

void CaptureService::onRecorderFinished() {
    if (m_state == RecordingState::idle) {
        return;
    }
    setRecordingState(RecordingState::idle);
    Q_EMIT recorderReported();
}

// --- Library -----------------------------------------------------------------------------------

QCoro::Task<void> CaptureService::loadRecentCaptures(int limit) {
    try {
        ApiResponse<QList<CaptureItem>> response =
            co_await ApiClient::shared().get<QList<CaptureItem>>(
                QStringLiteral("/captures?limit=") + QString::number(limit));
        AppState::shared().setRecentCaptures(
            std::move(response.data).value_or(QList<CaptureItem>{}));
    } catch (...) {
        setStatus(QStringLiteral("Failed to load captures"));
    }
}

QCoro::Task<void> CaptureService::deleteCapture(QString id) {
    try {
        co_await ApiClient::shared().deleteResource(QStringLiteral("/captures/") +
                                                    encodePathSegment(id));
    } catch (...) {
        setStatus(QStringLiteral("Failed to delete capture"));
        co_return;
    }
    AppState::shared().editRecentCaptures([&](QList<CaptureItem>& list) {
        list.removeIf([&](const CaptureItem& item) { return item.id == id; });
    });
    setStatus(QStringLiteral("Capture deleted"));
}

QCoro::Task<void> CaptureService::deleteAllCaptures() {
    const QList<CaptureItem> snapshot = AppState::shared().recentCaptures();
    if (snapshot.isEmpty()) {
        co_return;
    }
    QList<CaptureItem> kept;
    for (const CaptureItem& item : snapshot) {
        try {
            co_await ApiClient::shared().deleteResource(QStringLiteral("/captures/") +
                                                        encodePathSegment(item.id));
        } catch (...) {
            // Still on the service, so it stays in the list.
            kept.append(item);
        }
    }
    const qsizetype deleted = snapshot.size() - kept.size();
    AppState::shared().setRecentCaptures(kept);
    if (kept.isEmpty()) {
        setStatus(QStringLiteral("All captures deleted"));
    } else {
        setStatus(QStringLiteral("Deleted %1 of %2 captures").arg(deleted).arg(snapshot.size()));
    }
}

QUrl CaptureService::localURL(const CaptureItem& item) const {
    return QUrl::fromLocalFile(m_cache.filePath(item));
}

QCoro::Task<QUrl> CaptureService::ensureLocalFile(CaptureItem item) {
    co_return QUrl::fromLocalFile(co_await m_cache.ensureLocalFile(std::move(item)));
}

bool CaptureService::isPreviewable(const QString& path) {
    // The shared MIME database does not know every media signature (fragmented MP4 is one), so
    // unknown content passes; content recognised as anything else (a script, a page) does not.
    const QMimeType byContent = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return isMediaType(MimeTypes::forFileName(path)) &&
           (byContent.isDefault() || isMediaType(byContent.name()));
}

QCoro::Task<void> CaptureService::openPreview(CaptureItem item) {
    QString path;
    try {
        path = co_await m_cache.ensureLocalFile(std::move(item));
    } catch (...) {
        setStatus(QStringLiteral("Failed to open preview"));
        co_return;
    }
    // Only pictures and movies go to the desktop: whatever the service named the file, it must
    // not be run or opened as a document or script.
    if (!isPreviewable(path)) {
        setStatus(QStringLiteral("Failed to open preview"));
        co_return;
    }
    Platform::get<DesktopServices>().openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<void> CaptureService::copyCapture(CaptureItem item) {
    const bool isImage = item.mimeType.startsWith(QLatin1String("image/"));
    QString path;
    try {
        path = co_await m_cache.ensureLocalFile(std::move(item));
    } catch (...) {
        setStatus(QStringLiteral("Failed to copy capture"));
        co_return;
    }
    Pasteboard& pasteboard = Platform::get<Pasteboard>();
    const QImage image = isImage ? QImage(path) : QImage();
    if (!image.isNull()) {
        pasteboard.writeImage(image);
    } else {
        pasteboard.writeFileUrl(path);
    }
    setStatus(QStringLiteral("Copied to clipboard"));
}

QCoro::Task<void> CaptureService::saveCaptureAs(CaptureItem item) {
    static const QString failed = QStringLiteral("Failed to save capture");
    // The service's name is only a suggestion; sanitised, it cannot point the dialog elsewhere.
    const QString suggestedName = CaptureCache::sanitized(item.filename);
    QString cached;
    std::optional<QString> destination;
    try {
        cached = co_await m_cache.ensureLocalFile(std::move(item));
        destination = co_await Platform::get<FileDialogs>().chooseSaveLocation(suggestedName);
    } catch (...) {
        setStatus(failed);
        co_return;
    }
    if (!destination) {
        co_return;
    }
    if (QFileInfo::exists(*destination) && !QFile::remove(*destination)) {
        setStatus(failed);
        co_return;
    }
    setStatus(QFile::copy(cached, *destination) ? QStringLiteral("Saved capture") : failed);
}
