/*
 * Builds the two top-level windows, main and preferences, each wrapping one content widget, and
 * lets actions be shared across both.
 */
#include "app/TallyhandApp.h"

#include <QAction>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/DesktopMainView.h"
#include "ui/SettingsView.h"

namespace {

QWidget* makeWindow(const QString& objectName, const QString& title, QSize size, QWidget* content) {
    auto* window = new QWidget;
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    // The layout is parented to the window and, with zero margins, makes the content fill it edge
    // to edge.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(size);
    return window;
}

}  // namespace

void TallyhandApp::DeleteLater::operator()(QWidget* widget) const {
    // Windows are deleted through the event loop, not at once, so a window is not destroyed in the
    // middle of handling its own event.
    widget->deleteLater();
}

TallyhandApp::TallyhandApp() : TallyhandApp(new DesktopMainView, new SettingsView) {}

TallyhandApp::TallyhandApp(QWidget* mainContent, QWidget* preferencesContent)
    : m_mainWindow(
          makeWindow(QStringLiteral("mainWindow"), kMainWindowTitle, kMainWindowSize, mainContent)),
      m_preferencesWindow(makeWindow(QStringLiteral("preferencesWindow"), kPreferencesWindowTitle,
                                     kPreferencesWindowSize, preferencesContent)) {}

TallyhandApp::~TallyhandApp() = default;

QList<QWidget*> TallyhandApp::windows() const {
    return {m_mainWindow.get(), m_preferencesWindow.get()};
}

void TallyhandApp::addApplicationAction(QAction* action) const {
    // ApplicationShortcut, together with adding the action to each window, makes its shortcut fire
    // whichever of the two windows is active.
    action->setShortcutContext(Qt::ApplicationShortcut);
    for (QWidget* window : windows()) {
        window->addAction(action);
    }
}
