#include "shell/TallyhandApp.h"

#include <utility>

#include <QAction>
#include <QKeySequence>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/DesktopMainView.h"
#include "shell/SettingsView.h"

namespace {

// A top-level window whose content may be made the first time it is shown, so that a window the
// user may never open costs nothing at start-up. Content is made inside the window: a finished
// widget tree moved into a window would have its style worked out a second time.
class Window : public QWidget {
public:
    Window(const QString& objectName, const QString& title, QSize size) {
        setObjectName(objectName);
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        resize(size);
        auto* close = new QAction(QStringLiteral("Close Window"), this);
        // Ctrl+W everywhere; some platform themes name only Ctrl+F4 as the standard one.
        QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
        if (const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W); !closeKeys.contains(ctrlW)) {
            closeKeys.prepend(ctrlW);
        }
        close->setShortcuts(closeKeys);
        connect(close, &QAction::triggered, this, &QWidget::close);
        addAction(close);
    }

    void setContent(const TallyhandApp::MakeContent& makeContent) {
        layout()->addWidget(makeContent(this));
    }

    void setContentOnFirstShow(TallyhandApp::MakeContent makeContent) {
        m_makeContent = std::move(makeContent);
    }

    void setVisible(bool visible) override {
        if (visible && m_makeContent) {
            setContent(std::exchange(m_makeContent, nullptr));
        }
        QWidget::setVisible(visible);
        if (!visible) {
            // Closing drops the native window but keeps the window-sized backing store (a few
            // MiB) while the program waits in the tray; it is made again when shown.
            QTimer::singleShot(0, this, [this] {
                if (!isVisible()) {
                    destroy();
                }
            });
        }
    }

private:
    TallyhandApp::MakeContent m_makeContent;
};

}  // namespace

TallyhandApp::TallyhandApp()
    : TallyhandApp([](QWidget* window) { return new DesktopMainView(nullptr, window); },
                   [](QWidget* window) { return new SettingsView(window); }) {}

TallyhandApp::TallyhandApp(const MakeContent& makeMainContent, MakeContent makePreferencesContent) {
    auto* main = new Window(QStringLiteral("mainWindow"), kMainWindowTitle, kMainWindowSize);
    m_mainWindow.reset(main);
    main->setContent(makeMainContent);
    auto* preferences = new Window(QStringLiteral("preferencesWindow"), kPreferencesWindowTitle,
                                   kPreferencesWindowSize);
    m_preferencesWindow.reset(preferences);
    preferences->setContentOnFirstShow(std::move(makePreferencesContent));
}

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
