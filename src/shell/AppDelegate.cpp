/*
 * Wires the shell together: it owns the program actions and their window handlers, the preference
 * effects, the global shortcuts and the file sender, and it drives the tray icon from the
 * recording and upload state. Messages from later starts go through handleMessage, which sends
 * each one to an action, a file send or a sign-in callback. Each answer is nothing or a reason for
 * refusal.
 */
#include "shell/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "account/AuthService.h"
#include "account/PendingSignIn.h"
#include "account/SignInCallback.h"
#include "core/Preferences.h"
#include "platform/DesktopShortcuts.h"
#include "platform/Platform.h"
#include "platform/StatusItem.h"
#include "shell/DesktopMainView.h"
#include "shell/TallyhandApp.h"
#include "ui/TallyhandBrandAsset.h"

namespace {

void bringToFront(QWidget& window) {
    // Clears only the minimised flag, so a window that was maximised comes back maximised.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// What a later start is told: nothing when it was done, else why not.
std::optional<QString> refusalFor(ProgramActions::Outcome outcome, const QString& action) {
    if (outcome == ProgramActions::Outcome::done) {
        return std::nullopt;
    }
    return ProgramActions::explain(outcome, action);
}

}  // namespace

AppDelegate::AppDelegate(TallyhandApp& app, ShellServices services, QObject* parent)
    : QObject(parent),
      m_app(app),
      m_authService(AuthService::shared()),
      m_services(services),
      m_actions(services,
                ProgramActions::WindowHandlers{
                    .show = [this] { showMainWindow(); },
                    .preferences = [this] { showPreferences(); },
                    // Closing the windows keeps the program in the tray; this is the way out.
                    .quit = [this] { QCoro::connect(quit(), this, [] {}); },
                }),
      m_preferenceEffects(Preferences::shared(), services),
      m_globalShortcuts(m_actions),
      m_fileSender(services) {
    // One separator object, made once, is put in the tray menu each time the menu is rebuilt.
    m_statusSeparator = new QAction(this);
    m_statusSeparator->setSeparator(true);
    QAction* preferences = m_actions.menuAction(ProgramActions::kPreferences);
    QKeySequence preferencesKeys(QKeySequence::Preferences);
    // Some platforms define no standard Preferences keys; Ctrl+Comma is used there.
    if (preferencesKeys.isEmpty()) {
        preferencesKeys = QKeySequence(Qt::CTRL | Qt::Key_Comma);
    }
    preferences->setShortcut(preferencesKeys);
    m_app.addApplicationAction(preferences);

    QAction* quit = m_actions.menuAction(ProgramActions::kQuit);
    quit->setShortcut(QKeySequence::Quit);
    m_app.addApplicationAction(quit);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(bool openWindow) {
    m_preferenceEffects.applyTaskbarPresenceAtLaunch();
    m_preferenceEffects.applyLaunchAtLoginAtLaunch();
    m_preferenceEffects.installObservers();
    m_preferenceEffects.applyClipboardSyncAtLaunch();
    createStatusItem();
    registerGlobalHotkeys();
    m_services.resumeUploads();
    // Everything above runs with or without a window. A start without one leaves the program in
    // the tray only.
    if (!openWindow) {
        return;
    }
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
    showStatusItem();
    // UniqueConnection and the m_watchingStatus flag let this run more than once without
    // connecting the click twice or adding duplicate watchers.
    connect(m_statusItem, &StatusItem::clicked, this, &AppDelegate::onStatusItemClicked,
            Qt::UniqueConnection);
    if (!m_watchingStatus) {
        m_watchingStatus = true;
        m_services.watchUploads(this, [this] { m_statusItem->setToolTip(statusToolTip()); });
        m_services.watchRecording(this, [this] { showStatusItem(); });
    }
}

void AppDelegate::showStatusItem() {
    const bool recording = m_services.isRecording();
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    const std::optional<QImage> image = TallyhandBrandAsset::statusBarImage(kStatusIconSize, ratio);
    QPixmap logo = image ? QPixmap::fromImage(*image)
                         : TallyhandBrandAsset::fallbackIcon().pixmap(kStatusIconSize);
    if (recording) {
        // A red dot on the logo, as recorders of the desktop show it.
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen width is in device pixels and scales with the pixmap. The dot's size and
        // position are in logical pixels: half the logo, in its bottom-right corner, inset by 1 on
        // each side.
        painter.setPen(QPen(Qt::white, logo.width() / 16.0));
        painter.setBrush(QColor(0xE5, 0x39, 0x35));
        const qreal size = logo.width() / logo.devicePixelRatio() * 0.5;
        painter.drawEllipse(QRectF(logo.width() / logo.devicePixelRatio() - size,
                                   logo.height() / logo.devicePixelRatio() - size, size, size)
                                .adjusted(1, 1, -1, -1));
    }
    // While recording, stopping it comes first.
    QList<QAction*> menu;
    if (recording) {
        menu.append(m_actions.menuAction(ProgramActions::kRecord));
    }
    // When not recording, the menu runs: three capture actions, record, a separator, show,
    // preferences, quit. When recording, record moves to the top, where it serves to stop.
    for (const QString& name :
         {ProgramActions::kCaptureArea, ProgramActions::kCaptureScreen,
          ProgramActions::kCaptureWindow, ProgramActions::kRecord, ProgramActions::kShow,
          ProgramActions::kPreferences, ProgramActions::kQuit}) {
        if (name == ProgramActions::kRecord && recording) {
            continue;
        }
        if (name == ProgramActions::kShow) {
            menu.append(m_statusSeparator);
        }
        menu.append(m_actions.menuAction(name));
    }
    m_statusItem->show(QIcon(logo), statusToolTip(), menu);
}

void AppDelegate::onStatusItemClicked() {
    if (m_services.isRecording()) {
        m_services.stopRecording();
    } else {
        showMainWindow();
    }
}

// Recording comes first, then an upload in progress, then the number of captures waiting. With 3
// waiting, the tip is the window title followed by " — 3 captures waiting to upload".
QString AppDelegate::statusToolTip() const {
    if (m_services.isRecording()) {
        return QStringLiteral("Recording — click to stop");
    }
    const ShellServices::Uploads uploads = m_services.uploads();
    if (!uploads.sending.isEmpty()) {
        return QStringLiteral("Uploading %1 — %2 %").arg(uploads.sending).arg(uploads.percent);
    }
    const qsizetype waiting = uploads.waiting;
    if (waiting == 0) {
        return TallyhandApp::kMainWindowTitle;
    }
    return TallyhandApp::kMainWindowTitle + QStringLiteral(" — ") +
           (waiting == 1 ? QStringLiteral("1 capture waiting to upload")
                         : QStringLiteral("%1 captures waiting to upload").arg(waiting));
}

void AppDelegate::registerGlobalHotkeys() {
    if (Platform::has<DesktopShortcuts>()) {
        m_globalShortcuts.registerWith(Platform::get<DesktopShortcuts>());
    }
}

// An empty message, as sent by a plain second start, only brings the window forward.
// QStringList::value gives an empty name when "action" comes alone.
std::optional<QString> AppDelegate::handleMessage(const QStringList& message) {
    if (message.isEmpty()) {
        showMainWindow();
        return std::nullopt;
    }
    if (message.first() == QLatin1String("action")) {
        const QString name = message.value(1);
        return refusalFor(m_actions.trigger(name), name);
    }
    if (const std::optional<CommandLine::Sending> sending = CommandLine::sendingFrom(message)) {
        return sendFiles(*sending);
    }
    // Anything else is read as URLs, of which only the first is used.
    openUrls(message);
    return std::nullopt;
}

std::optional<QString> AppDelegate::sendFiles(const CommandLine::Sending& sending) {
    return refusalFor(m_actions.whenSignedIn([this, &sending] { m_fileSender.send(sending); }), {});
}

void AppDelegate::openUrls(const QStringList& urls) {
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
    // Reports through the sign-in state; never throws.
    co_await m_authService.completeSignIn(std::move(token));
    // The window comes forward once the sign-in has finished, whatever its outcome.
    showMainWindow();
}

QCoro::Task<void> AppDelegate::quit() {
    // The quit action waits for any pending work the services report, and only then ends the event
    // loop.
    if (m_services.finishBeforeQuit) {
        co_await m_services.finishBeforeQuit();
    }
    QCoreApplication::quit();
}

void AppDelegate::showMainWindow() {
    const QList<QWidget*> windows = m_app.windows();
    QWidget* chosen = nullptr;
    for (QWidget* window : windows) {
        // A window counts as main by its title or by being visible. Whichever comes first in
        // m_app.windows() wins; with neither, the first window is used, and with no windows
        // nothing happens.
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

void AppDelegate::showPage(DesktopPage page) {
    showMainWindow();
    // The window holds the view; tests of the shell alone give it other content.
    if (auto* view = m_app.mainWindow().findChild<DesktopMainView*>()) {
        view->selectPage(page);
    }
}

void AppDelegate::showPreferences() {
    // The preferences window is brought forward directly, without going through the main window.
    bringToFront(m_app.preferencesWindow());
}
