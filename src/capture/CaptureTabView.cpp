/*
 * Builds the capture page and keeps it in step with the shared state. The quick action buttons and
 * the list's actions only start CaptureService tasks and let them run on their own. One
 * CaptureListModel feeds both the grid of cards and the compact list. A stacked widget shows the
 * empty state, the grid or the list, chosen from the recent captures and the content width
 * whenever either changes. Resize events caught by an event filter drive that choice and the card
 * width.
 */
#include "capture/CaptureTabView.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <QCoroTask>

#include "capture/CaptureActionButton.h"
#include "capture/CaptureKinds.h"
#include "capture/CaptureListModel.h"
#include "capture/CaptureListRow.h"
#include "capture/CaptureService.h"
#include "capture/WaitingCapturesView.h"
#include "core/AppState.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/ThemeManager.h"
#include "ui/Typography.h"

namespace {

constexpr int kEmptySymbolSize = 32;
constexpr int kGridPadding = 20;
constexpr int kGridSpacing = 20;
constexpr int kColumnMinimum = 180;
constexpr int kColumnMaximum = 240;
// The view puts its spacing on both sides of every card, and each card keeps room for its
// shadow; the grid's outer padding is made up to the design's 20 by this inset.
constexpr int kGridViewSpacing = (kGridSpacing - 2 * CaptureCard::kShadowMargin) / 2;
// The padding the style sheet gives the grid: added to the view's spacing and a card's shadow
// margin, it makes the 20 pixels of outer padding around the cards.
constexpr int kGridInset = kGridPadding - kGridViewSpacing - CaptureCard::kShadowMargin;

// Both views share one model, so edit triggers are switched off on each: the cards and rows are
// only clicked, never edited in place.
QListView* captureView(const QString& name, QAbstractItemModel* model, QWidget* parent) {
    QListView* view = PageKit::listView(name, model, parent);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

// The capture page's own rules on top of the pages' shared ones.
QString pageRules(const ThemeColors& colors) {
    // The first arg call fills %1 to %4 with the destructive colour at full strength, 0.6, 0.1 and
    // 0.2 alpha; the second fills the one marker left, %5, with the grid inset.
    return QStringLiteral(
               "QListView#captureGrid, QListView#captureList { background: transparent; }"
               " QListView#captureGrid { padding: %5px; }"
               " QListView#captureList { padding: 4px 0; }"
               " QPushButton#deleteAllButton { color: %1; background: transparent;"
               " padding: 4px 8px; border: 1px solid %2; border-radius: 5px; }"
               " QPushButton#deleteAllButton:hover { background: %3; }"
               " QPushButton#deleteAllButton:pressed { background: %4; }")
        .arg(PageKit::css(colors.destructive),
             PageKit::css(PageKit::withAlpha(colors.destructive, 0.6)),
             PageKit::css(PageKit::withAlpha(colors.destructive, 0.1)),
             PageKit::css(PageKit::withAlpha(colors.destructive, 0.2)))
        .arg(kGridInset);
}

}  // namespace

// The order matters: the model exists before the views that use it, and the update calls at the
// end run only after buildContent, because they reach into the record button, the empty state and
// both views.
CaptureTabView::CaptureTabView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("captureTabView"));
    m_model = new CaptureListModel(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildQuickActions();
    layout->addWidget(m_quickActions);
    layout->addWidget(PageKit::divider(this));
    // Captures not yet on the service come first.
    layout->addWidget(new WaitingCapturesView(this));
    layout->addWidget(buildHeaderRow());
    layout->addWidget(PageKit::divider(this));
    buildContent();
    layout->addWidget(m_content, 1);

    // Keeps the scroll position of the view on show while the model reloads; with the empty state
    // on show there is no item view, so the list is used instead. updateContent then runs, which
    // may switch views.
    connect(&AppState::shared(), &AppState::recentCapturesChanged, this, [this] {
        auto* shown = qobject_cast<QAbstractItemView*>(m_content->currentWidget());
        PageKit::keepingScrollPosition(shown ? shown : m_list, [this] { m_model->reload(); });
        updateContent();
    });
    connect(&CaptureService::shared(), &CaptureService::isRecordingChanged, this,
            &CaptureTabView::updateRecordButton);
    // pageRules is applied now and applied again with new colours on each theme change.
    PageKit::followTheme(this, pageRules);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &CaptureTabView::applyTheme);
    updateRecordButton();
    applyTheme();
    updateContent();
}

CaptureTabView::~CaptureTabView() = default;

void CaptureTabView::buildQuickActions() {
    m_quickActions = new QWidget(this);
    m_quickActions->setObjectName(QStringLiteral("quickActions"));
    auto* grid = new QGridLayout(m_quickActions);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    // One quick action: its object name, symbol, label, shortcut text, and the service method the
    // click runs.
    struct Spec {
        const char* name;
        const char* symbol;
        const char* label;
        const char* shortcut;
        QCoro::Task<void> (CaptureService::*action)();
    };
    const Spec specs[] = {
        {"areaButton", "rectangle.dashed", "Area", "Super+Shift+S",
         &CaptureService::captureScreenshot},
        {"fullScreenButton", "desktopcomputer", "Full Screen", "",
         &CaptureService::captureFullScreen},
        {"windowButton", "macwindow", "Window", "", &CaptureService::captureWindow},
    };
    int column = 0;
    for (const Spec& spec : specs) {
        auto* button = new CaptureActionButton(m_quickActions);
        button->setObjectName(QLatin1String(spec.name));
        button->setSymbol(QLatin1String(spec.symbol));
        button->setText(QLatin1String(spec.label));
        button->setShortcutText(QLatin1String(spec.shortcut));
        // The member pointer is copied out so the lambda keeps it after the loop's spec goes away.
        const auto action = spec.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            // The click only starts the task; the empty continuation lets it run to its end
            // without the handler waiting for it.
            QCoro::connect((CaptureService::shared().*action)(), this, [] {});
        });
        grid->addWidget(button, 0, column);
        // Equal stretch on every column shares the row evenly between the buttons.
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, 10);
        ++column;
    }

    // The record button is set up on its own because its symbol and text follow the recording
    // state (see updateRecordButton).
    m_recordButton = new CaptureActionButton(m_quickActions);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    m_recordButton->setShortcutText(QStringLiteral("Super+Shift+R"));
    connect(m_recordButton, &QAbstractButton::clicked, this, [this] {
        CaptureService& service = CaptureService::shared();
        // Whether to start or stop is decided when the button is clicked, from the service's state
        // at that moment.
        QCoro::connect(service.isRecording() ? service.stopRecording() : service.startRecording(),
                       this, [] {});
    });
    grid->addWidget(m_recordButton, 0, column);
    grid->setColumnStretch(column, 1);
    grid->setColumnMinimumWidth(column, 10);
}

QWidget* CaptureTabView::buildHeaderRow() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerRow"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(8);

    QLabel* title = PageKit::sectionTitle(QStringLiteral("RECENT CAPTURES"),
                                          QStringLiteral("recentCapturesTitle"), header);
    row->addWidget(title);
    row->addStretch(1);

    m_deleteAllButton = new QPushButton(QStringLiteral("Delete All"), header);
    m_deleteAllButton->setObjectName(QStringLiteral("deleteAllButton"));
    m_deleteAllButton->setFont(Typography::font(TextStyle::caption));
    m_deleteAllButton->setCursor(Qt::PointingHandCursor);
    connect(m_deleteAllButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(CaptureService::shared().deleteAllCaptures(), this, [] {}); });
    row->addWidget(m_deleteAllButton);
    // The row keeps its height whether or not the button shows.
    header->setMinimumHeight(m_deleteAllButton->sizeHint().height() + 18);
    return header;
}

void CaptureTabView::buildContent() {
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("captureContent"));
    // Resizes of the stack are caught in eventFilter to switch between grid and list.
    m_content->installEventFilter(this);

    m_emptyState = PageKit::emptyState(
        {{QStringLiteral("No recent captures"), QStringLiteral("emptyText"), TextStyle::caption}},
        m_content);
    m_content->addWidget(m_emptyState);

    // Left-to-right flow with wrapping and Adjust resize mode makes the list view a grid that lays
    // itself out again on each resize.
    m_grid = captureView(QStringLiteral("captureGrid"), m_model, m_content);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setSpacing(kGridViewSpacing);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_cardDelegate = new CaptureCard(m_model, m_grid);
    m_grid->setItemDelegate(m_cardDelegate);
    // Viewport resizes are caught to recompute the card width (see updateCardWidth).
    m_grid->viewport()->installEventFilter(this);
    connect(m_cardDelegate, &CaptureCard::actionTriggered, this,
            [this](const QModelIndex& index, const QString& id) {
                // The card reports its button by id; actionOf turns that id into the action to run
                // on the card's capture.
                run(CaptureCard::actionOf(id), m_model->capture(index.row()));
            });
    connect(m_cardDelegate, &CaptureCard::rowClicked, this, [this](const QModelIndex& index) {
        run(CaptureAction::preview, m_model->capture(index.row()));
    });
    // A right click away from any card opens nothing. The menu runs modally, and the unique_ptr
    // deletes it once exec returns, after any chosen action has run.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_grid->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        const std::unique_ptr<QMenu> menu = createContextMenu(m_model->capture(index.row()));
        menu->exec(m_grid->viewport()->mapToGlobal(at));
    });
    m_content->addWidget(m_grid);

    m_list = captureView(QStringLiteral("captureList"), m_model, m_content);
    // Every row has the same height, so the view can size all rows from one.
    m_list->setUniformItemSizes(true);
    m_rowDelegate = new CaptureListRow(m_model, m_list);
    m_list->setItemDelegate(m_rowDelegate);
    // The row's only button and the row itself both preview.
    const auto preview = [this](const QModelIndex& index) {
        run(CaptureAction::preview, m_model->capture(index.row()));
    };
    connect(m_rowDelegate, &CaptureListRow::rowClicked, this, preview);
    connect(m_rowDelegate, &CaptureListRow::actionTriggered, this, preview);
    m_content->addWidget(m_list);
}

// Each action copies the capture into its lambda, so it keeps the capture however long the menu
// lives. The menu's parent is this page, but the caller owns it through the unique_ptr.
std::unique_ptr<QMenu> CaptureTabView::createContextMenu(const CaptureItem& capture) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("captureContextMenu"));
    const auto add = [&](const QString& text, const char* symbol, CaptureAction action) {
        QAction* item = menu->addAction(Icons::icon(QLatin1String(symbol)), text);
        connect(item, &QAction::triggered, this, [this, action, capture] { run(action, capture); });
        return item;
    };
    add(QStringLiteral("Open Preview"), "eye", CaptureAction::preview);
    add(QStringLiteral("Copy to Clipboard"), "doc.on.doc", CaptureAction::copy);
    add(QStringLiteral("Save As..."), "square.and.arrow.down", CaptureAction::save);
    menu->addSeparator();
    // Delete stands apart after the separator and carries the "destructive" property.
    QAction* remove = add(QStringLiteral("Delete"), "trash", CaptureAction::remove);
    remove->setProperty("destructive", true);
    return menu;
}

// Every action goes to the service as a task of its own that is not waited for; delete passes only
// the capture's id.
void CaptureTabView::run(CaptureAction action, const CaptureItem& capture) {
    CaptureService& service = CaptureService::shared();
    switch (action) {
        case CaptureAction::preview:
            QCoro::connect(service.openPreview(capture), this, [] {});
            break;
        case CaptureAction::copy:
            QCoro::connect(service.copyCapture(capture), this, [] {});
            break;
        case CaptureAction::save:
            QCoro::connect(service.saveCaptureAs(capture), this, [] {});
            break;
        case CaptureAction::remove:
            QCoro::connect(service.deleteCapture(capture.id), this, [] {});
            break;
    }
}

// Only shows the program makes (such as a switch to this page), not the system's (such as a window
// coming back from minimised), reload the newest 100 captures.
void CaptureTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        QCoro::connect(CaptureService::shared().loadRecentCaptures(kRecentLimit), this, [] {});
    }
}

// Only resizes are acted on, and every event is still passed to the base filter, so nothing is
// swallowed here.
bool CaptureTabView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_content) {
            updateContent();
        } else if (watched == m_grid->viewport()) {
            updateCardWidth();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CaptureTabView::updateRecordButton() {
    const bool recording = CaptureService::shared().isRecording();
    m_recordButton->setSymbol(recording ? QStringLiteral("stop.circle.fill")
                                        : QStringLiteral("record.circle"));
    m_recordButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
    m_recordButton->setDestructive(recording);
}

// No captures shows the empty state and hides Delete All; otherwise a content width of 760 or more
// shows the grid and anything narrower the list, so at 759 pixels the list is on show.
void CaptureTabView::updateContent() {
    const bool empty = AppState::shared().recentCaptures().isEmpty();
    m_deleteAllButton->setVisible(!empty);
    QWidget* shown = empty                                     ? m_emptyState
                     : m_content->width() >= kGridMinimumWidth ? static_cast<QWidget*>(m_grid)
                                                               : m_list;
    m_content->setCurrentWidget(shown);
}

void CaptureTabView::updateCardWidth() {
    // As many columns of at least 180 as fit, widened to share the row, but at most 240.
    // The span from the first card's left edge to the last one's right edge, less the view's
    // trailing spacing and, while it is hidden, the scroll bar's width: the view keeps room for
    // both before it wraps a row.
    QScrollBar* scrollBar = m_grid->verticalScrollBar();
    const int scrollBarRoom =
        scrollBar->isVisible()
            ? 0
            : m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBar);
    // The viewport width less the outer spacing and shadow on both sides, the trailing spacing,
    // and the scroll bar room.
    const int available = m_grid->viewport()->width() -
                          2 * (kGridViewSpacing + CaptureCard::kShadowMargin) - kGridViewSpacing -
                          scrollBarRoom;
    const int column = kColumnMinimum;
    // Columns fit when n cards of 180 plus n-1 gaps of 20 fit. For example, 800 available gives
    // (800 + 20) / 200 = 4 columns, and 300 gives 1; fewer than 1 is raised to 1.
    const int columns = std::max(1, (available + kGridSpacing) / (column + kGridSpacing));
    // The row is shared out: with 800 and 4 columns, (800 - 60) / 4 = 185; with 300 and 1 column,
    // 300 is cut to 240; a width below 1 is raised to 1.
    const int width =
        std::clamp((available - (columns - 1) * kGridSpacing) / columns, 1, kColumnMaximum);
    // The layout is redone only when the width really changes.
    if (width != m_cardDelegate->cardWidth()) {
        m_cardDelegate->setCardWidth(width);
        m_grid->doItemsLayout();
    }
}

// The empty-state symbol is tinted again with the new muted colour at the screen's pixel ratio,
// and both viewports are repainted so the cards and rows are drawn under the new theme.
void CaptureTabView::applyTheme() {
    const ThemeColors& colors = ThemeManager::shared().colors();
    findChild<QLabel*>(QStringLiteral("emptySymbol"))
        ->setPixmap(Icons::tinted(QStringLiteral("photo.on.rectangle.angled"),
                                  PageKit::withAlpha(colors.mutedForeground, 0.6), kEmptySymbolSize,
                                  devicePixelRatioF()));
    m_grid->viewport()->update();
    m_list->viewport()->update();
}
