#include "app/TallyhandApp.h"

#include <QAction>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QWidget* makeWindow(const QString& objectName, const QString& title, QSize size) {
    auto* window = new QWidget;
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->resize(size);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    return window;
}

}  // namespace

void TallyhandApp::DeleteLater::operator()(QWidget* widget) const {
    widget->deleteLater();
}

TallyhandApp::TallyhandApp()
    : m_mainWindow(makeWindow(QStringLiteral("mainWindow"), kMainWindowTitle, kMainWindowSize)),
      m_preferencesWindow(makeWindow(QStringLiteral("preferencesWindow"), kPreferencesWindowTitle,
                                     kPreferencesWindowSize)) {}

TallyhandApp::~TallyhandApp() = default;

QList<QWidget*> TallyhandApp::windows() const {
    return {m_mainWindow.get(), m_preferencesWindow.get()};
}

void TallyhandApp::addApplicationAction(QAction* action) const {
    action->setShortcutContext(Qt::ApplicationShortcut);
    for (QWidget* window : windows()) {
        window->addAction(action);
    }
}
