#pragma once

#include <optional>

#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include "core/WireRecords.h"
#include "ui/RecordListModel.h"

class ClipboardRow;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class ToggleSwitch;

// The kinds of entries the filter bar offers, in its order.
enum class ClipboardFilter { all, text, link, pinned };

// The clipboard page: the "Auto-sync" switch, manual entries, search, filters and the list of
// synced entries. The entries themselves live in AppState; the page keeps only what is typed
// and chosen here, and every action goes to ClipboardMonitor.
class ClipboardTabView : public QWidget {
    Q_OBJECT

public:
    // Typing reloads once, this long after the last keystroke.
    static constexpr int kSearchDelayMs = 350;

    explicit ClipboardTabView(QWidget* parent = nullptr);

    ClipboardFilter activeFilter() const { return m_activeFilter; }

    // The listing for the current filter and search text.
    QCoro::Task<void> reloadEntries();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildControls();
    QWidget* buildFilterBar();
    QWidget* buildManualPanel();
    void buildContent();
    void selectFilter(ClipboardFilter filter);
    void setManualPanelOpen(bool open);
    void save();
    void updateSaveEnabled();
    void updateEntries();
    void applyTheme();

    RecordListModel<ClipboardItem>* m_model = nullptr;
    ClipboardFilter m_activeFilter = ClipboardFilter::all;
    QTimer m_searchDelay;
    bool m_saving = false;

    ToggleSwitch* m_autoSync = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_clearButton = nullptr;
    QWidget* m_filterBar = nullptr;
    QWidget* m_manualPanel = nullptr;
    QPlainTextEdit* m_manualEditor = nullptr;
    QPushButton* m_saveButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    QListView* m_list = nullptr;
};
