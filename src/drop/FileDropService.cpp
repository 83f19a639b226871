/*
 * Uploads one local file per call to "/drops/upload", sending this computer's name as a form
 * field, and reports each outcome only as a status message. describe turns a caught ApiFailure
 * into the text that follows "Upload failed: ". Each upload owns a Transfer for as long as it runs
 * and publishes it through transfer() and transferStarted before the request starts, so views can
 * follow or cancel it.
 */
#include "drop/FileDropService.h"

#include <memory>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/MimeTypes.h"
#include "platform/FileDialogs.h"
#include "platform/HostInfo.h"
#include "platform/Platform.h"

namespace {

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

QString uploadFailed(const QString& reason) {
    return QStringLiteral("Upload failed: ") + reason;
}

// What the user reads after "Upload failed: ".
QString describe(const ApiFailure& error) {
    // A 413 uses the client error's own too-large text; any other refused request says whether it
    // reached the server, e.g. a sent request answered with 500 reads "Upload failed: the server
    // answered with status 500".
    if (const auto* refused = dynamic_cast<const ApiClientError*>(&error)) {
        if (refused->status() == 413) {
            return refused->tooLargeText();
        }
        return refused->wasSent()
                   ? QStringLiteral("the server answered with status %1").arg(refused->status())
                   : QStringLiteral("the request could not be sent");
    }
    if (dynamic_cast<const DecodingError*>(&error) != nullptr) {
        return QStringLiteral("the server's answer could not be read");
    }
    // Transport errors carry Qt's own description ("Connection refused", ...).
    return QString::fromStdString(error.what());
}

}  // namespace

FileDropService& FileDropService::shared() {
    // Created on first use and never deleted, so the singleton and its signals last for the whole
    // run.
    static FileDropService* instance = new FileDropService;
    return *instance;
}

void FileDropService::setUploading(bool uploading) {
    m_isUploading = uploading;
    Q_EMIT isUploadingChanged();
}

QString FileDropService::mimeTypeForURL(const QUrl& fileUrl) {
    return MimeTypes::forFileName(fileUrl.fileName());
}

QCoro::Task<void> FileDropService::uploadFile() {
    const std::optional<QString> chosen = co_await Platform::get<FileDialogs>().chooseFileToOpen();
    if (!chosen) {
        co_return;
    }
    co_await uploadFileFromURL(QUrl::fromLocalFile(*chosen));
}

QCoro::Task<void> FileDropService::uploadFileFromURL(QUrl fileUrl) {
    // Set before the local-file check, so even a rejected URL emits the flag change twice and
    // leaves the flag false.
    setUploading(true);
    setStatus(QStringLiteral("Uploading file..."));

    if (!fileUrl.isLocalFile()) {
        setStatus(uploadFailed(QStringLiteral("not a local file")));
        setUploading(false);
        co_return;
    }
    const QString fileName = fileUrl.fileName();
    const ApiClient::FormFields fields{
        {QStringLiteral("sourceDevice"),
         Platform::get<HostInfo>().computerName().value_or(kFallbackDeviceName)}};
    // The Transfer lives in the coroutine frame until the upload ends; m_transfer is a QPointer,
    // so it reads null once the Transfer is destroyed.
    const auto transfer = std::make_unique<Transfer>();
    m_transfer = transfer.get();
    Q_EMIT transferStarted();
    try {
        const auto response = co_await ApiClient::shared().uploadFile<DropUploadResponse>(
            QStringLiteral("/drops/upload"), fileUrl.toLocalFile(), fileName,
            mimeTypeForURL(fileUrl), fields, transfer.get());
        setStatus(response.data ? QStringLiteral("File uploaded!")
                                : QStringLiteral("Upload failed"));
    } catch (const ApiFailure& error) {
        // A cancelled transfer also ends in an ApiFailure; wasCancelled tells it apart, so the
        // user sees a cancellation rather than an error.
        setStatus(transfer->wasCancelled() ? QStringLiteral("Upload cancelled")
                                           : uploadFailed(describe(error)));
    }
    setUploading(false);
}
