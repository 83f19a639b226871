#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QSize>
#include <QString>

#include "core/DeleteLater.h"

class QAction;
class QWidget;

// The program's two windows, created hidden: the main window (found by its title, content
// DesktopMainView) and the preferences window (SettingsView, made when first shown). Both stay
// alive while the program runs; closing one only hides it.
class TallyhandApp {
public:
    static inline const QString kMainWindowTitle = QStringLiteral("quillNest");
    static inline const QString kPreferencesWindowTitle = QStringLiteral("quillNest Preferences");
    static constexpr QSize kMainWindowSize{1200, 760};
    static constexpr QSize kPreferencesWindowSize{450, 350};

    // With the program's own content: DesktopMainView and SettingsView.
    TallyhandApp();
    // Makes a window's content as a child of that window.
    using MakeContent = std::function<QWidget*(QWidget* window)>;

    // With other content (tests of the shell alone). The main window's content is made at once,
    // the preferences window's when that window is first shown.
    TallyhandApp(const MakeContent& makeMainContent, MakeContent makePreferencesContent);
    ~TallyhandApp();

    QWidget& mainWindow() const { return *m_mainWindow; }
    QWidget& preferencesWindow() const { return *m_preferencesWindow; }

    // In the order they were declared: main window, preferences window.
    QList<QWidget*> windows() const;

    // Makes `action` reachable by its shortcut from every window of the program.
    void addApplicationAction(QAction* action) const;

private:
    std::unique_ptr<QWidget, DeleteLater> m_mainWindow;
    std::unique_ptr<QWidget, DeleteLater> m_preferencesWindow;
};
