/*
 * Keeps the files page's position as a breadcrumb list that starts at the root (no id) and whose
 * last crumb is the current folder, and loads that folder's entries into AppState. Listing goes
 * through the LatestRequest m_listLoad, so if the user moves on before an answer arrives, only the
 * newest load replaces the entries. Creating a folder and a successful upload reload the current
 * folder afterwards, while a delete edits the loaded entries in place. Request failures end as a
 * status message.
 */
#include "files/FileService.h"

#include <memory>

#include <QFileInfo>

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/MimeTypes.h"
#include "core/PercentEncoding.h"
#include "platform/FileDialogs.h"
#include "platform/Platform.h"

namespace {

void setStatus(const QString& message) {
    AppState::shared().setStatusMessage(message);
}

}  // namespace

FileService& FileService::shared() {
    static FileService* instance = new FileService;
    return *instance;
}

FileService::FileService() : m_breadcrumbs{Breadcrumb{std::nullopt, kRootName}} {}

std::optional<QString> FileService::currentFolderId() const {
    if (m_breadcrumbs.isEmpty()) {
        return std::nullopt;
    }
    // The root crumb's id is nullopt, so at the root this returns nullopt and loads ask for no
    // folder.
    return m_breadcrumbs.last().id;
}

bool FileService::isFolder(const FileListEntry& entry) {
    // A folder is an entry with a name and no filename; anything with a filename counts as a file.
    return entry.name.has_value() && !entry.filename.has_value();
}

QString FileService::displayName(const FileListEntry& entry) {
    // Files show their filename, folders fall back to their name, and an entry with neither shows
    // "Unknown".
    return entry.filename.value_or(entry.name.value_or(QStringLiteral("Unknown")));
}

QCoro::Task<void> FileService::load(std::optional<QString> folderId, QString sort, QString order) {
    // Sort and order are percent-encoded as query values, e.g. sort "name" and order "asc" in
    // folder "f1" give "/files?pageSize=100&sort=name&order=asc&folderId=f1"; at the root no
    // folderId is added.
    QString path = QStringLiteral("/files?pageSize=100&sort=") + encodeQueryValue(sort) +
                   QStringLiteral("&order=") + encodeQueryValue(order);
    if (folderId) {
        path += QStringLiteral("&folderId=") + encodeQueryValue(*folderId);
    }
    auto response = co_await m_listLoad.attempt(ApiClient::shared().get<QList<FileListEntry>>(path),
                                                QStringLiteral("Failed to load files"));
    // nullopt means the load failed or a newer load superseded it; in both cases the shown entries
    // stay. An answer without data empties the list.
    if (response) {
        AppState::shared().setFileEntries(
            std::move(response->data).value_or(QList<FileListEntry>{}));
    }
}

QCoro::Task<void> FileService::reloadCurrentFolder() {
    co_await load(currentFolderId());
}

QCoro::Task<void> FileService::navigateToFolder(std::optional<QString> folderId, QString name) {
    // Pushes the crumb before loading, so the breadcrumb bar changes at once even if the load then
    // fails.
    m_breadcrumbs.append(Breadcrumb{folderId, std::move(name)});
    Q_EMIT breadcrumbsChanged();
    co_await load(std::move(folderId));
}

QCoro::Task<void> FileService::navigateToBreadcrumb(qsizetype index) {
    if (index < 0 || index >= m_breadcrumbs.size()) {
        co_return;
    }
    // Drops every crumb after index: with [root, A, B] and index 1 the trail becomes [root, A] and
    // A is loaded. An index out of range changes nothing.
    m_breadcrumbs.resize(index + 1);
    Q_EMIT breadcrumbsChanged();
    co_await reloadCurrentFolder();
}

QCoro::Task<bool> FileService::createFolder(QString name) {
    QJsonObject body{{QStringLiteral("name"), name}};
    // parentId is sent only inside a folder; at the root the folder is created without it.
    if (const std::optional<QString> parent = currentFolderId()) {
        body.insert(QStringLiteral("parentId"), *parent);
    }
    const auto created = co_await ServiceRequest::attempt(
        ApiClient::shared().post<FolderCreateResponse>(QStringLiteral("/files/folder"), body),
        QStringLiteral("Failed to create folder"));
    if (!created) {
        co_return false;
    }
    co_await reloadCurrentFolder();
    co_return true;
}

QCoro::Task<void> FileService::uploadFile(QString localPath) {
    // The target folder is read now, at the call, so navigating away during the upload does not
    // move the file; the reload after success still loads whichever folder is current then.
    return uploadFile(std::move(localPath), currentFolderId());
}

QCoro::Task<void> FileService::uploadFile(QString localPath, std::optional<QString> folderId) {
    static const QString failed = QStringLiteral("Failed to upload file");
    const QString fileName = QFileInfo(localPath).fileName();
    ApiClient::FormFields fields;
    if (folderId) {
        fields.append({QStringLiteral("folderId"), *folderId});
    }
    const auto transfer = std::make_unique<Transfer>();
    m_transfer = transfer.get();
    Q_EMIT transferStarted();
    const auto uploaded = co_await ServiceRequest::attempt(
        ApiClient::shared().uploadFile<FileUploadResponse>(
            QStringLiteral("/files/upload"), localPath, fileName, MimeTypes::forFileName(fileName),
            fields, transfer.get()),
        failed);
    if (!uploaded) {
        // attempt has already shown the failure text; a cancelled transfer replaces it with
        // "Upload cancelled".
        if (transfer->wasCancelled()) {
            setStatus(QStringLiteral("Upload cancelled"));
        }
        co_return;
    }
    setStatus(QStringLiteral("Uploaded ") + fileName);
    co_await reloadCurrentFolder();
}

QCoro::Task<void> FileService::deleteEntry(QString path, QString id, QString failureMessage) {
    const bool deleted =
        co_await ServiceRequest::attempt(ApiClient::shared().deleteResource(path), failureMessage);
    if (!deleted) {
        co_return;
    }
    // The loaded list is edited locally instead of reloaded, removing every entry with the deleted
    // id.
    AppState::shared().editFileEntries([&id](QList<FileListEntry>& entries) {
        entries.removeIf([&id](const FileListEntry& e) { return e.id == id; });
    });
}

QCoro::Task<void> FileService::deleteFile(QString id) {
    QString path = QStringLiteral("/files/") + encodePathSegment(id);
    co_await deleteEntry(std::move(path), std::move(id), QStringLiteral("Failed to delete file"));
}

QCoro::Task<void> FileService::deleteFolder(QString id) {
    QString path = QStringLiteral("/files/folder/") + encodePathSegment(id);
    co_await deleteEntry(std::move(path), std::move(id), QStringLiteral("Failed to delete folder"));
}

QCoro::Task<void> FileService::downloadFile(FileListEntry entry) {
    // Folders cannot be downloaded, so the call does nothing for them.
    if (isFolder(entry)) {
        co_return;
    }
    const QString name = displayName(entry);
    const std::optional<QString> destination =
        co_await Platform::get<FileDialogs>().chooseSaveLocation(name);
    if (!destination) {
        co_return;
    }
    static const QString failed = QStringLiteral("Failed to download file");
    const QString path =
        QStringLiteral("/files/") + encodePathSegment(entry.id) + QStringLiteral("/download");
    // An empty URL for the path ends the download with the failure status before any request is
    // made.
    if (ApiClient::urlFor(path).isEmpty()) {
        setStatus(failed);
        co_return;
    }
    setStatus(QStringLiteral("Downloading ") + name + QStringLiteral("..."));
    // Only exactly 200 is a file; the destination is replaced once the whole of it arrived.
    const bool saved =
        co_await ServiceRequest::attempt(ApiClient::shared().download(path, *destination), failed);
    if (saved) {
        setStatus(QStringLiteral("Saved ") + name);
    }
}
