#pragma once

#include <QList>
#include <QWidget>

class AccentDot;
class QGridLayout;
class QTabWidget;
class QVBoxLayout;
class SegmentedControl;
class ToggleSwitch;

// The preferences window's content: General, Appearance, Capture and Account tabs, bound to the
// same preference keys and theme state as the main window, so both always agree.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{450, 350};

    explicit SettingsView(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QWidget* generalTab();
    QWidget* appearanceTab();
    QWidget* captureTab();
    QWidget* accountTab();
    void showTheme();
    void rebuildAccentCircles();
    void rebuildAccount();
    void rebuildShortcuts();

    QTabWidget* m_tabs = nullptr;
    SegmentedControl* m_themePicker = nullptr;
    ToggleSwitch* m_darkMode = nullptr;
    QGridLayout* m_accentGrid = nullptr;
    QList<AccentDot*> m_accentCircles;
    QVBoxLayout* m_accountLayout = nullptr;
    QVBoxLayout* m_shortcutsLayout = nullptr;
};
