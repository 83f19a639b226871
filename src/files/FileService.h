#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "core/ApiClient.h"
#include "core/ServiceRequest.h"
#include "core/WireRecords.h"

// One step of the path from the root of the file store to the folder being viewed.
struct Breadcrumb {
    std::optional<QString> id;  // absent for the root
    QString name;

    bool operator==(const Breadcrumb&) const = default;
};

// The cloud file store: the folder being viewed (as breadcrumbs), its listing in
// `AppState::fileEntries`, folder creation, uploads, deletion and downloads. Never throws:
// every failure becomes a status message in `AppState`.
class FileService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Breadcrumb> breadcrumbs READ breadcrumbs NOTIFY breadcrumbsChanged)
    Q_PROPERTY(
        std::optional<QString> currentFolderId READ currentFolderId NOTIFY breadcrumbsChanged)

public:
    static inline const QString kRootName = QStringLiteral("Files");
    static inline const QString kDefaultSort = QStringLiteral("createdAt");
    static inline const QString kDefaultOrder = QStringLiteral("desc");

    static FileService& shared();

    const QList<Breadcrumb>& breadcrumbs() const { return m_breadcrumbs; }
    // The id of the last crumb; absent at the root.
    std::optional<QString> currentFolderId() const;

    // The service lists files and folders together; these rules tell them apart.
    static bool isFolder(const FileListEntry& entry);
    static QString displayName(const FileListEntry& entry);

    QCoro::Task<void> load(std::optional<QString> folderId, QString sort = kDefaultSort,
                           QString order = kDefaultOrder);
    QCoro::Task<void> navigateToFolder(std::optional<QString> folderId, QString name);
    // Out-of-range indexes do nothing.
    QCoro::Task<void> navigateToBreadcrumb(qsizetype index);

    // Yields whether the folder was created.
    QCoro::Task<bool> createFolder(QString name);
    // Into the folder being viewed.
    QCoro::Task<void> uploadFile(QString localPath);
    // Into the given folder; none: the root.
    QCoro::Task<void> uploadFile(QString localPath, std::optional<QString> folderId);
    QCoro::Task<void> deleteFile(QString id);
    QCoro::Task<void> deleteFolder(QString id);
    // Asks where to save, then downloads; a folder or a cancelled dialog does nothing.
    QCoro::Task<void> downloadFile(FileListEntry entry);

    // The upload under way (the newest, with several), to follow or stop; null when none.
    Transfer* transfer() const { return m_transfer; }

Q_SIGNALS:
    void breadcrumbsChanged();
    void transferStarted();

private:
    FileService();

    QCoro::Task<void> reloadCurrentFolder();
    QCoro::Task<void> deleteEntry(QString path, QString id, QString failureMessage);

    QList<Breadcrumb> m_breadcrumbs;
    LatestRequest m_listLoad;
    QPointer<Transfer> m_transfer;
};
