#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include "capture/CaptureCard.h"
#include "core/WireRecords.h"

class CaptureActionButton;
class CaptureListModel;
class CaptureListRow;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

// The capture page: four capture buttons, the captures waiting to upload, then the recent
// captures as a grid of cards when the content area is at least 760 wide, else as a compact list.
// All work goes to CaptureService.
class CaptureTabView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGridMinimumWidth = 760;
    static constexpr int kRecentLimit = 100;

    explicit CaptureTabView(QWidget* parent = nullptr);
    ~CaptureTabView() override;

    // The menu a right click on a card opens; its actions act on `capture`.
    std::unique_ptr<QMenu> createContextMenu(const CaptureItem& capture);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildQuickActions();
    QWidget* buildHeaderRow();
    void buildContent();
    void updateRecordButton();
    void updateContent();
    void updateCardWidth();
    void applyTheme();
    void run(CaptureAction action, const CaptureItem& capture);

    CaptureListModel* m_model = nullptr;
    CaptureCard* m_cardDelegate = nullptr;
    CaptureListRow* m_rowDelegate = nullptr;
    QWidget* m_quickActions = nullptr;
    CaptureActionButton* m_recordButton = nullptr;
    QPushButton* m_deleteAllButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    QListView* m_grid = nullptr;
    QListView* m_list = nullptr;
};
