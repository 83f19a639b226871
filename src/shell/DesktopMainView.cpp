/*
 * Builds the main window's content as a stacked layout: the workspace (sidebar, top bar, page
 * area) is made at once, and the sign-in view is made on first need. AuthService, AppState and
 * ApiClient signals drive which one shows, the status line and the offline notice. Pages are made
 * afresh through PageFactory on each selection and deleted late on the way out. After each sign-in
 * and each return of the service, empty lists are loaded by a coroutine that stops once the
 * workspace generation changes. The theme mode is stored in Preferences, and system mode asks the
 * desktop asynchronously.
 */
#include "shell/DesktopMainView.h"

#include <functional>
#include <vector>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "account/AuthService.h"
#include "capture/CaptureService.h"
#include "clipboard/ClipboardMonitor.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "files/FileService.h"
#include "notes/NoteService.h"
#include "shares/ShareService.h"
#include "shell/DesktopLoginView.h"
#include "shell/PageFactory.h"
#include "shell/SidebarView.h"
#include "templates/TemplateService.h"
#include "ui/ElidedLabel.h"
#include "ui/IconButton.h"
#include "ui/SystemAppearance.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

namespace {

// One list of the workspace: a check whether AppState still holds nothing for it, and the
// coroutine that fills it.
struct PreloadStep {
    std::function<bool()> isEmpty;
    std::function<QCoro::Task<void>()> load;
};

// The workspace's lists in the order they are loaded.
std::vector<PreloadStep> preloadSteps() {
    // The lambdas hold a reference to the shared AppState, not a copy, so each check reads the
    // list as it is when the step is reached.
    AppState& state = AppState::shared();
    return {
        {[&state] { return state.recentCaptures().isEmpty(); },
         [] {
             // Only the newest kCaptureListLimit (50) captures are asked for.
             return CaptureService::shared().loadRecentCaptures(DesktopMainView::kCaptureListLimit);
         }},
        {[&state] { return state.notes().isEmpty(); },
         [] { return NoteService::shared().loadNotes(); }},
        {[&state] { return state.snippets().isEmpty(); },
         [] { return TemplateService::shared().loadSnippets(); }},
        {[&state] { return state.fileEntries().isEmpty(); },
         [] {
             return FileService::shared().load(std::nullopt, FileService::kDefaultSort,
                                               FileService::kDefaultOrder);
         }},
        {[&state] { return state.shares().isEmpty(); },
         [] { return ShareService::shared().loadShares(); }},
        {[&state] { return state.clipboardEntries().isEmpty(); },
         [] { return ClipboardMonitor::shared().loadEntries(); }},
    };
}

}  // namespace

// A null appearance source falls back to the desktop's own, so m_systemAppearance is never null
// afterwards.
DesktopMainView::DesktopMainView(std::shared_ptr<SystemAppearance> systemAppearance,
                                 QWidget* parent)
    : QWidget(parent),
      m_systemAppearance(systemAppearance ? std::move(systemAppearance)
                                          : SystemAppearance::desktop()) {
    setObjectName(QStringLiteral("desktopMainView"));
    setMinimumSize(kMinimumSize);
    setAutoFillBackground(true);
    ThemeStyle::applyThemed(this);

    // The workspace goes in first; the login view is added beside it only when someone is signed
    // out.
    m_stack = new QStackedLayout(this);
    m_workspace = buildWorkspace();
    m_stack->addWidget(m_workspace);

    connect(&AuthService::shared(), &AuthService::isAuthenticatedChanged, this,
            &DesktopMainView::showSignInState);
    connect(&AppState::shared(), &AppState::statusMessageChanged, this,
            &DesktopMainView::showStatusMessage);
    connect(&ApiClient::shared(), &ApiClient::serviceReachableChanged, this,
            &DesktopMainView::followServiceReachability);
    // Each time the program becomes active again the desktop is asked anew, so a change of the
    // desktop's light/dark setting is followed; applySystemAppearance does nothing outside system
    // mode.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    QCoro::connect(applySystemAppearance(), this, [] {});
                }
            });
    // The starting state is read directly, because the signals only report later changes.
    // showSignInState comes last: m_shownSignedIn is still empty, so this first call always picks
    // a view.
    showStatusMessage();
    m_offline->setVisible(!ApiClient::shared().isServiceReachable());
    showSignInState();
}

DesktopMainView::~DesktopMainView() = default;

QWidget* DesktopMainView::buildWorkspace() {
    auto* workspace = new QWidget(this);
    workspace->setObjectName(QStringLiteral("workspace"));
    auto* row = new QHBoxLayout(workspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(workspace);
    row->addWidget(m_sidebar);
    row->addWidget(ThemeStyle::divider(Qt::Vertical, workspace));

    auto* main = new QWidget(workspace);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(ThemeStyle::divider(Qt::Horizontal, main));
    auto* pageArea = new QWidget(main);
    pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea = new QVBoxLayout(pageArea);
    m_pageArea->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageArea, 1);
    row->addWidget(main, 1);

    connect(m_sidebar, &SidebarView::pageSelected, this, &DesktopMainView::selectPage);
    connect(m_sidebar, &SidebarView::themeModeSelected, this, &DesktopMainView::applyThemeMode);
    connect(m_sidebar, &SidebarView::cycleThemeRequested, this, &DesktopMainView::cycleTheme);
    // The sidebar starts on the default page, captures, so its highlight matches what showPage
    // will create.
    m_sidebar->setSelectedPage(m_selectedPage);
    return workspace;
}

QWidget* DesktopMainView::buildTopBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setProperty("surface", QStringLiteral("card"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* collapse =
        new IconButton(QStringLiteral("sidebar.left"), QStringLiteral("Toggle sidebar"), 16, bar);
    collapse->setObjectName(QStringLiteral("collapseSidebarButton"));
    connect(collapse, &IconButton::clicked, this,
            [this] { setSidebarCollapsed(!isSidebarCollapsed()); });
    row->addWidget(collapse);
    m_pageTitle = new QLabel(bar);
    m_pageTitle->setObjectName(QStringLiteral("pageTitleLabel"));
    QFont titleFont = Typography::font(TextStyle::title3);
    titleFont.setWeight(QFont::DemiBold);
    m_pageTitle->setFont(titleFont);
    row->addWidget(m_pageTitle);
    row->addStretch(1);
    m_offline = new ElidedLabel(bar);
    m_offline->setObjectName(QStringLiteral("offlineLabel"));
    m_offline->setFont(Typography::font(TextStyle::caption));
    m_offline->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_offline->setFullText(
        QStringLiteral("Offline — captures are kept and will upload when Quillnest is reachable"));
    ThemeStyle::muted(m_offline);
    // Whole, ahead of the status line: it explains what the status says meanwhile.
    m_offline->setMinimumWidth(m_offline->fontMetrics().horizontalAdvance(m_offline->fullText()) +
                               8);
    row->addWidget(m_offline, 0);
    m_status = new ElidedLabel(bar);
    m_status->setObjectName(QStringLiteral("statusMessageLabel"));
    m_status->setFont(Typography::font(TextStyle::caption));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ThemeStyle::muted(m_status);
    row->addWidget(m_status, 0);
    return bar;
}

// Nothing shown yet counts as no workspace.
bool DesktopMainView::showsWorkspace() const {
    return m_shownSignedIn.value_or(false);
}

void DesktopMainView::showSignInState() {
    const bool signedIn = AuthService::shared().isAuthenticated();
    // A repeated signal with an unchanged value does nothing, so the page is not rebuilt; an empty
    // optional never equals a bool, so the first call always proceeds.
    if (m_shownSignedIn == signedIn) {
        return;
    }
    m_shownSignedIn = signedIn;
    // A preload still running for the previous appearance sees the new generation and stops at its
    // next step.
    ++m_workspaceGeneration;
    if (!signedIn) {
        // Made when first needed: most launches start signed in.
        if (m_login == nullptr) {
            m_login = new DesktopLoginView(this);
            m_stack->addWidget(m_login);
        }
        m_stack->setCurrentWidget(m_login);
        // The page is dropped while signed out, so currentPage returns null and no page keeps data
        // from the signed-out account.
        removePage();
        return;
    }
    m_stack->setCurrentWidget(m_workspace);
    showPage();
    QCoro::connect(preloadIfNeeded(), this, [] {});
}

void DesktopMainView::selectPage(DesktopPage page) {
    m_selectedPage = page;
    m_sidebar->setSelectedPage(page);
    // While signed out only the choice is kept; showSignInState builds that page at the next
    // sign-in.
    if (showsWorkspace()) {
        showPage();
    }
}

void DesktopMainView::showPage() {
    removePage();
    // The page is created directly under the page area's widget, so it is never moved under a
    // styled parent after it is finished.
    m_page = PageFactory::create(m_selectedPage, m_pageArea->parentWidget());
    m_pageArea->addWidget(m_page);
    m_pageTitle->setText(DesktopPages::title(m_selectedPage));
}

void DesktopMainView::removePage() {
    if (!m_page) {
        return;
    }
    // Later: the click that leads here may come from a button on the page itself.
    m_pageArea->removeWidget(m_page);
    // Hidden at once so it disappears now, although deleteLater frees it only when control returns
    // to the event loop.
    m_page->hide();
    m_page->deleteLater();
    m_page = nullptr;
}

bool DesktopMainView::isSidebarCollapsed() const {
    return m_sidebar->isCollapsed();
}

void DesktopMainView::setSidebarCollapsed(bool collapsed) {
    m_sidebar->setCollapsed(collapsed);
}

void DesktopMainView::showStatusMessage() {
    const QString message = AppState::shared().statusMessage().value_or(QString());
    m_status->setFullText(message);
    m_status->setVisible(!message.isEmpty());
}

void DesktopMainView::followServiceReachability() {
    const bool reachable = ApiClient::shared().isServiceReachable();
    m_offline->setVisible(!reachable);
    // Losing the service only shows the notice; reloading happens when it comes back, and only
    // while the workspace is shown.
    if (!reachable || !showsWorkspace()) {
        return;
    }
    // What failed to load while out of reach: the page on show as if the user came back to it
    // (pages load their list when shown), the other lists as at sign-in. The failures said
    // meanwhile are over.
    AppState::shared().setStatusMessage(std::nullopt);
    if (m_page) {
        // Hiding and showing again delivers a fresh show event, which is what makes the page
        // reload its list.
        m_page->hide();
        m_page->show();
    }
    QCoro::connect(preloadIfNeeded(), this, [] {});
}

void DesktopMainView::applyThemeMode(ThemeModeOption mode) {
    // The mode is stored before it takes effect; system mode then waits for the desktop's answer,
    // while light and dark set the flag at once.
    Preferences::shared().setValue(Preferences::themeModeKey, ThemeModes::rawValue(mode));
    if (mode == ThemeModeOption::system) {
        QCoro::connect(applySystemAppearance(), this, [] {});
        return;
    }
    ThemeManager::shared().setDarkMode(mode == ThemeModeOption::dark);
}

void DesktopMainView::cycleTheme() {
    ThemeManager& theme = ThemeManager::shared();
    // An unknown theme name, or the last one, leads to the first: with themes a, b, c, the current
    // c goes to a and b goes to c.
    const auto current = std::find(Themes::all.begin(), Themes::all.end(), theme.themeName());
    const bool known = current != Themes::all.end();
    const auto next = known && current + 1 != Themes::all.end() ? current + 1 : Themes::all.begin();
    theme.setTheme(*next);
}

QCoro::Task<void> DesktopMainView::applySystemAppearance() {
    if (ThemeModes::current() != ThemeModeOption::system) {
        co_return;
    }
    // The query may outlive this view; it keeps its own reference to the appearance source.
    const std::shared_ptr<SystemAppearance> appearance = m_systemAppearance;
    // The last check against the current mode runs after this await, so an answer arriving late
    // does not override a manual choice.
    const bool dark = co_await appearance->prefersDarkMode();
    // The user may have picked light or dark while the desktop was being asked.
    if (ThemeModes::current() == ThemeModeOption::system) {
        ThemeManager::shared().setDarkMode(dark);
    }
}

QCoro::Task<void> DesktopMainView::preloadIfNeeded() {
    // Taken before the first suspension: the QPointer turns null if the view is destroyed, and the
    // generation identifies this sign-in.
    QPointer<DesktopMainView> self(this);
    const quint64 generation = m_workspaceGeneration;
    for (const PreloadStep& step : preloadSteps()) {
        // Signed out (or the window closed) meanwhile: the rest is not wanted any more.
        if (!self || self->m_workspaceGeneration != generation) {
            co_return;
        }
        // Lists that already hold something are skipped, and each load is awaited before the next,
        // so requests go out one at a time in preloadSteps order. Example: signed in as generation
        // 3, then out, which makes it 4; the next loop check returns.
        if (step.isEmpty()) {
            co_await step.load();
        }
    }
}

void DesktopMainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show asks the desktop; later returns to the program are followed through
    // applicationStateChanged.
    if (!m_shownOnce) {
        m_shownOnce = true;
        QCoro::connect(applySystemAppearance(), this, [] {});
    }
}
