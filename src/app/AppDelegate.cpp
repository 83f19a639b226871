/*
 * Wires the tray program together. The constructor builds the show, preferences and quit actions.
 * applicationDidFinishLaunching applies the launch-time preferences, creates the tray item and
 * global hotkeys, and shows the main window. handleCustomURL turns a sign-in callback into a
 * stored token and a session check, and every path that raises a window goes through bringToFront.
 */
#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "account/PendingSignIn.h"
#include "account/SignInCallback.h"
#include "app/TallyhandApp.h"
#include "app/TallyhandBrandAsset.h"
#include "core/Preferences.h"
#include "platform/KeyMonitor.h"
#include "platform/Platform.h"
#include "platform/StatusItem.h"

namespace {

void bringToFront(QWidget& window) {
    // Clears only the minimized bit, so a state such as maximized survives.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

AppDelegate::AppDelegate(TallyhandApp& app, ShellServices services, QObject* parent)
    : QObject(parent),
      m_app(app),
      m_authService(AuthService::shared()),
      m_services(services),
      m_preferenceEffects(Preferences::shared(), services),
      m_globalShortcuts(std::move(services)) {
    m_showAction = new QAction(QStringLiteral("Show quillNest"), this);
    connect(m_showAction, &QAction::triggered, this, &AppDelegate::showMainWindow);

    m_preferencesAction = new QAction(QStringLiteral("Preferences…"), this);
    m_preferencesAction->setObjectName(QStringLiteral("preferencesAction"));
    QKeySequence preferencesKeys(QKeySequence::Preferences);
    // Where the platform has no standard preferences shortcut, Ctrl+Comma is used.
    if (preferencesKeys.isEmpty()) {
        preferencesKeys = QKeySequence(Qt::CTRL | Qt::Key_Comma);
    }
    m_preferencesAction->setShortcut(preferencesKeys);
    connect(m_preferencesAction, &QAction::triggered, this, &AppDelegate::showPreferences);
    m_app.addApplicationAction(m_preferencesAction);

    // Closing the windows keeps the program in the tray; this is the way out.
    m_quitAction = new QAction(QStringLiteral("Quit"), this);
    m_quitAction->setShortcut(QKeySequence::Quit);
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    m_app.addApplicationAction(m_quitAction);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    m_preferenceEffects.applyTaskbarPresenceAtLaunch();
    m_preferenceEffects.applyLaunchAtLoginAtLaunch();
    m_preferenceEffects.installObservers();
    m_preferenceEffects.applyClipboardSyncAtLaunch();
    createStatusItem();
    registerGlobalHotkeys();
    // The window opens with the launch, as a desktop program's window does; the delayed call
    // then brings it to the front once the launch has settled.
    m_app.mainWindow().show();
    QTimer::singleShot(kShowMainWindowDelayMs, this, &AppDelegate::showMainWindow);
}

void AppDelegate::applyLaunchAtLoginStatic(bool enabled) {
    PreferenceEffects::applyLaunchAtLogin(enabled);
}

void AppDelegate::createStatusItem() {
    if (!Platform::has<StatusItem>()) {
        return;
    }
    m_statusItem = &Platform::get<StatusItem>();
    // The ratio falls back to 1 when no application object exists. Without a brand image, the
    // fallback icon is used.
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    const std::optional<QImage> image = TallyhandBrandAsset::statusBarImage(kStatusIconSize, ratio);
    const QIcon icon =
        image ? QIcon(QPixmap::fromImage(*image)) : TallyhandBrandAsset::fallbackIcon();
    m_statusItem->show(icon, TallyhandApp::kMainWindowTitle,
                       {m_showAction, m_preferencesAction, m_quitAction});
    // UniqueConnection keeps a second call from connecting the click twice.
    connect(m_statusItem, &StatusItem::clicked, this, &AppDelegate::showMainWindow,
            Qt::UniqueConnection);
}

void AppDelegate::registerGlobalHotkeys() {
    if (Platform::has<KeyMonitor>()) {
        m_globalShortcuts.registerWith(Platform::get<KeyMonitor>());
    }
}

void AppDelegate::openUrls(const QStringList& urls) {
    // Only the first URL is handled, and an empty list does nothing.
    if (!urls.isEmpty()) {
        handleCustomURL(urls.first());
    }
}

void AppDelegate::handleCustomURL(const QString& url) {
    const std::optional<QString> token = SignInCallback::tokenFrom(url);
    // Only the answer to a sign-in the user started here is let in.
    if (!token || !PendingSignIn::shared().take()) {
        return;
    }
    QCoro::connect(completeSignIn(*token), this, [] {});
}

QCoro::Task<void> AppDelegate::completeSignIn(QString token) {
    try {
        // The store's answer is not inspected here: setAuthenticated(true) and the check follow
        // regardless, and checkSession settles the state from what sessionToken then yields.
        co_await KeychainHelper::shared().set(token, AuthService::kTokenKey);
        m_authService.setAuthenticated(true);
        co_await m_authService.checkSession();
    } catch (...) {
        // Both steps report through the sign-in state; nothing else is expected here.
    }
    // Runs after the check finishes or throws, so the window comes forward with the sign-in state
    // already settled.
    showMainWindow();
}

void AppDelegate::showMainWindow() {
    const QList<QWidget*> windows = m_app.windows();
    QWidget* chosen = nullptr;
    for (QWidget* window : windows) {
        // The first window that has the main title or is visible is chosen. Failing that, the
        // first window is chosen, and with no windows nothing happens.
        if (window->windowTitle() == TallyhandApp::kMainWindowTitle || window->isVisible()) {
            chosen = window;
            break;
        }
    }
    if (chosen == nullptr && !windows.isEmpty()) {
        chosen = windows.first();
    }
    if (chosen == nullptr) {
        return;
    }
    bringToFront(*chosen);
}

void AppDelegate::showPreferences() {
    bringToFront(m_app.preferencesWindow());
}
