#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include <QCoroTask>

#include "shell/DesktopPage.h"
#include "ui/ThemeModeOption.h"

class DesktopLoginView;
class ElidedLabel;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class SidebarView;
class SystemAppearance;

// The content of the main window: the sign-in screen while signed out, otherwise the
// workspace (sidebar, top bar, one page). Owns the light/dark/system appearance mode.
class DesktopMainView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{1000, 640};
    static constexpr int kCaptureListLimit = 50;

    explicit DesktopMainView(
        std::shared_ptr<SystemAppearance> systemAppearance = nullptr,  // nullptr: the desktop's
        QWidget* parent = nullptr);
    ~DesktopMainView() override;

    bool showsWorkspace() const;
    DesktopPage selectedPage() const { return m_selectedPage; }
    void selectPage(DesktopPage page);
    // The view of the selected page; nothing while signed out.
    QWidget* currentPage() const { return m_page; }
    bool isSidebarCollapsed() const;
    void setSidebarCollapsed(bool collapsed);

    // Stores the mode under "themeMode" and sets the dark flag it implies.
    void applyThemeMode(ThemeModeOption mode);
    // The next theme in order, wrapping round; its default accent with it.
    void cycleTheme();

    // In system mode, sets the dark flag from the desktop's appearance; otherwise nothing.
    QCoro::Task<void> applySystemAppearance();
    // Loads, one after another, each list of the workspace that is still empty.
    QCoro::Task<void> preloadIfNeeded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildWorkspace();
    QWidget* buildTopBar();
    void showSignInState();
    void showPage();
    void removePage();
    void showStatusMessage();
    // Out of reach: says so. Back: the lists are loaded again, without a click.
    void followServiceReachability();

    std::shared_ptr<SystemAppearance> m_systemAppearance;
    QStackedLayout* m_stack = nullptr;
    DesktopLoginView* m_login = nullptr;
    QWidget* m_workspace = nullptr;
    SidebarView* m_sidebar = nullptr;
    QLabel* m_pageTitle = nullptr;
    ElidedLabel* m_status = nullptr;
    ElidedLabel* m_offline = nullptr;
    QVBoxLayout* m_pageArea = nullptr;
    QWidget* m_page = nullptr;
    DesktopPage m_selectedPage = DesktopPage::captures;
    bool m_shownOnce = false;
    std::optional<bool> m_shownSignedIn;  // what the window shows: nothing yet, workspace, sign-in
    // Bumped whenever the workspace appears or goes: a preload of an earlier appearance stops.
    quint64 m_workspaceGeneration = 0;
};
