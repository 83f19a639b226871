#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "core/WireRecords.h"
#include "ui/RecordListModel.h"

class QHBoxLayout;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

// The files page: the current cloud folder as a list or a grid of tiles, a toolbar (upload,
// new folder, view, go up) and the breadcrumb path. Where the user is lives in FileService.
class FilesTabView : public QWidget {
    Q_OBJECT

public:
    enum class ViewMode { list, thumbnails };

    explicit FilesTabView(QWidget* parent = nullptr);

    // The line under a name: in the list only a file's known size; in the grid "Folder" or the
    // size, an unknown one counting as 0.
    static std::optional<QString> listDetail(const FileListEntry& entry);
    static QString tileDetail(const FileListEntry& entry);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setViewMode(ViewMode mode);
    void setCreatingFolder(bool creating);
    void createFolder();
    void goUp();
    void openFolder(const FileListEntry& entry);
    void deleteEntry(const FileListEntry& entry);
    void entryAction(const QModelIndex& index, const QString& action);
    void showBreadcrumbs();
    void showEntries();

    ViewMode m_viewMode = ViewMode::list;
    RecordListModel<FileListEntry> m_model;
    QPushButton* m_goUp;
    QWidget* m_crumbs;
    QHBoxLayout* m_crumbRow;
    QWidget* m_newFolderRow;
    QLineEdit* m_folderName;
    QPushButton* m_createFolder;
    QStackedWidget* m_content;
    QListView* m_list;
    QListView* m_grid;
};
