#include "capture/CaptureUploader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "core/ServiceRequest.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

namespace {

const QString kUploadFailed = QStringLiteral("Upload failed");

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

}  // namespace

QCoro::Task<void> CaptureUploader::uploadFromClipboard() {
    const QByteArray png = Platform::get<Pasteboard>().pngData();
    if (png.isEmpty()) {
        co_return;
    }
    setStatus(QStringLiteral("Uploading screenshot..."));
    co_await uploadCapture(png,
                           QStringLiteral("screenshot_") + dateString() + QStringLiteral(".png"),
                           QStringLiteral("image/png"), kScreenshot);
}

QCoro::Task<void> CaptureUploader::uploadFile(QString path, QString captureType) {
    if (!QFileInfo::exists(path)) {
        co_return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setStatus(kUploadFailed);
        co_return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setStatus(kUploadFailed);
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

QCoro::Task<bool> CaptureUploader::uploadCapture(QByteArray bytes, QString filename,
                                                 QString mimeType, QString captureType) {
    ++m_running;
    const bool accepted = co_await sendCapture(std::move(bytes), std::move(filename),
                                               std::move(mimeType), std::move(captureType));
    --m_running;
    co_return accepted;
}

QCoro::Task<bool> CaptureUploader::sendCapture(QByteArray bytes, QString filename, QString mimeType,
                                               QString captureType) {
    ApiClient::FormFields fields;
    fields.append({QStringLiteral("captureType"), captureType});
    std::optional<ApiResponse<CaptureItem>> response = co_await ServiceRequest::attempt(
        ApiClient::shared().upload<CaptureItem>(QStringLiteral("/captures/upload"),
                                                std::move(bytes), filename, mimeType, fields),
        kUploadFailed);
    if (!response) {
        co_return false;
    }
    if (!response->data) {
        co_return true;
    }
    const CaptureItem item = std::move(*response->data);
    AppState::shared().editRecentCaptures([&](QList<CaptureItem>& list) { list.prepend(item); });
    if (isAutoShareEnabled()) {
        co_await createShareLink(item.id);
    }
    QString done = captureType;
    if (!done.isEmpty()) {
        done[0] = done[0].toUpper();
    }
    setStatus(done + QStringLiteral(" uploaded!"));
    co_return true;
}

bool CaptureUploader::isAutoShareEnabled() {
    return Preferences::shared().autoShareLink();
}

QCoro::Task<void> CaptureUploader::createShareLink(QString captureId) {
    const QJsonObject body{{QStringLiteral("captureId"), captureId}};
    // The upload has succeeded; a missing link is not worth a message.
    co_await ServiceRequest::attempt(
        ApiClient::shared().post<ShareResponse>(QStringLiteral("/shares"), body), std::nullopt);
}

QString CaptureUploader::dateString(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString CaptureUploader::temporaryCapturePath(const QString& extension) {
    return QDir::tempPath() + QStringLiteral("/quillnest_") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
           extension;
}

QString CaptureUploader::uploadFileName(const QString& captureType, const QDateTime& takenAt) {
    const QString extension =
        captureType == kRecording ? QStringLiteral("mp4") : QStringLiteral("png");
    return captureType + QLatin1Char('_') + dateString(takenAt) + QLatin1Char('.') + extension;
}
