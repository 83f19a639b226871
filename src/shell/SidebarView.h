#pragma once

#include <QFrame>
#include <QList>

#include "shell/DesktopPage.h"
#include "ui/ThemeModeOption.h"

class AccentDot;
class ElidedLabel;
class IconButton;
class NavButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class SegmentedControl;
class TallyhandLogoMark;

// The main window's sidebar: brand header, one entry per page, the appearance selectors and
// the account row. Theme, accent and dark-flag changes go to ThemeManager directly; page
// selection, appearance mode and theme cycling are the main view's and leave as signals.
class SidebarView : public QFrame {
    Q_OBJECT

public:
    static constexpr int kExpandedWidth = 220;
    static constexpr int kCollapsedWidth = 68;

    explicit SidebarView(QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    void setSelectedPage(DesktopPage page);

Q_SIGNALS:
    void pageSelected(DesktopPage page);
    void themeModeSelected(ThemeModeOption mode);
    void cycleThemeRequested();

private:
    QWidget* buildHeader();
    QWidget* buildPageList();
    QWidget* buildAppearance();
    QWidget* buildAccountRow();
    void rebuildAccentDots();
    void showTheme();
    void showThemeMode();
    void showUser();

    bool m_collapsed = false;
    QHBoxLayout* m_headerLayout = nullptr;
    TallyhandLogoMark* m_logo = nullptr;
    QWidget* m_brand = nullptr;
    QList<NavButton*> m_navButtons;
    QWidget* m_expandedAppearance = nullptr;
    QWidget* m_collapsedAppearance = nullptr;
    SegmentedControl* m_themeSelector = nullptr;
    SegmentedControl* m_modeSelector = nullptr;
    QHBoxLayout* m_accentRow = nullptr;
    QList<AccentDot*> m_accentDots;
    IconButton* m_darkToggle = nullptr;
    QWidget* m_accountText = nullptr;
    ElidedLabel* m_accountName = nullptr;
    ElidedLabel* m_accountEmail = nullptr;
};
