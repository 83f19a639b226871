/*
 * Builds the clipboard page: auto-sync controls, a search field, filter pills, a manual-entry
 * panel, and a stack that shows either the entry list or an empty message. The page keeps no
 * entries of its own. It asks ClipboardMonitor to load with the filter and search that
 * reloadEntries reads, and it redraws from AppState's clipboardEntriesChanged in updateEntries.
 * Row clicks and row buttons are forwarded to the monitor, whose coroutines are started detached
 * with this page as context. The constructor builds every widget before calling applyTheme and
 * updateEntries, which reach the widgets through member pointers and object names.
 */
#include "clipboard/ClipboardTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "clipboard/ClipboardMonitor.h"
#include "clipboard/ClipboardRow.h"
#include "core/AppState.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/Typography.h"

namespace {

constexpr int kEditorMinimumHeight = 60;
constexpr int kEditorMaximumHeight = 120;
constexpr int kEmptySymbolSize = 32;

struct FilterSpec {
    ClipboardFilter filter;
    const char* objectName;
    const char* label;
};

// selectFilter finds each pill again by objectName, so the names must stay unique within the
// filter bar.
constexpr FilterSpec kFilters[] = {
    {ClipboardFilter::all, "filterAll", "All"},
    {ClipboardFilter::text, "filterText", "Text"},
    {ClipboardFilter::link, "filterLinks", "Links"},
    {ClipboardFilter::pinned, "filterPinned", "Pinned"},
};

// symbol may be null for text-only buttons. A stored symbol becomes an icon only when applyTheme
// runs.
QPushButton* borderedButton(const QString& text, const char* symbol, const QString& name,
                            TextStyle style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("buttonRole", QStringLiteral("bordered"));
    button->setFont(Typography::font(style));
    if (symbol != nullptr) {
        // Drawn in the text colour, so it reads on dark themes as well.
        button->setProperty("symbol", QLatin1String(symbol));
        button->setIconSize(QSize(12, 12));
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The page's own rules on top of the pages' shared ones: the filter pills, the manual editor's
// frame and the list on the page's background.
QString pageRules(const ThemeColors& colors) {
    const QColor secondary = colors.mutedForeground;
    // Pills use a translucent muted background that is stronger on hover, and the primary colour
    // with white text when checked. The editor border reuses the 20 % muted colour.
    return QStringLiteral(
               "QPushButton[filterButton=\"true\"] { padding: 4px 8px; border: none;"
               " border-radius: 6px; background: %1; color: %2; }"
               " QPushButton[filterButton=\"true\"]:hover { background: %3; }"
               " QPushButton[filterButton=\"true\"]:checked { background: %4;"
               " color: white; }"
               " QPlainTextEdit#manualEditor { border: 1px solid %5; border-radius: 8px; }"
               " QListView#clipboardList { background: transparent; }")
        .arg(PageKit::css(PageKit::withAlpha(secondary, 0.2)), PageKit::css(colors.foreground),
             PageKit::css(PageKit::withAlpha(secondary, 0.3)), PageKit::css(colors.primary),
             PageKit::css(PageKit::withAlpha(secondary, 0.2)));
}

}  // namespace

ClipboardTabView::ClipboardTabView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clipboardTabView"));
    m_model = new RecordListModel<ClipboardItem>(this);
    // Seeded from the entries already in AppState, so the list shows them before the first load
    // answers.
    m_model->setRecords(AppState::shared().clipboardEntries());

    m_searchDelay.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause after the last keystroke is kept whole.
    m_searchDelay.setTimerType(Qt::PreciseTimer);
    m_searchDelay.setInterval(kSearchDelayMs);
    // Fires once, after kSearchDelayMs without typing, and reloads with the current filter and
    // search.
    connect(&m_searchDelay, &QTimer::timeout, this,
            [this] { QCoro::connect(reloadEntries(), this, [] {}); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildControls());
    layout->addWidget(PageKit::divider(this));
    layout->addWidget(buildFilterBar());
    layout->addWidget(buildManualPanel());
    layout->addWidget(PageKit::divider(this));
    // buildContent stores m_content instead of returning it, so it must run before m_content is
    // added.
    buildContent();
    layout->addWidget(m_content, 1);

    PageKit::followTheme(this, pageRules);
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, &ClipboardTabView::applyTheme);
    connect(&AppState::shared(), &AppState::clipboardEntriesChanged, this,
            &ClipboardTabView::updateEntries);
    // These three need every widget built above. The last one also hides the panel and, since the
    // editor is empty, leaves Save disabled.
    applyTheme();
    updateEntries();
    setManualPanelOpen(false);
}

QWidget* ClipboardTabView::buildControls() {
    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("controls"));
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* syncSymbol = new QLabel(controls);
    syncSymbol->setObjectName(QStringLiteral("autoSyncSymbol"));
    first->addWidget(syncSymbol);
    auto* syncLabel = new QLabel(QStringLiteral("Auto-sync"), controls);
    syncLabel->setFont(Typography::font(TextStyle::caption));
    first->addWidget(syncLabel);
    m_autoSync = new ToggleSwitch(QStringLiteral("Auto-sync"), controls);
    m_autoSync->setObjectName(QStringLiteral("autoSyncSwitch"));
    syncLabel->setBuddy(m_autoSync);
    first->addWidget(m_autoSync);
    first->addStretch(1);

    ClipboardMonitor& monitor = ClipboardMonitor::shared();
    // Set before the toggled connection exists, so matching the current state starts or stops
    // nothing.
    m_autoSync->setChecked(monitor.isMonitoring());
    // Only the monitoring follows the switch; the sync preference stays as it is.
    connect(m_autoSync, &QAbstractButton::toggled, this, [](bool on) {
        ClipboardMonitor& service = ClipboardMonitor::shared();
        if (on) {
            service.startMonitoring();
        } else {
            service.stopMonitoring();
        }
    });
    // Blocking the switch's signals keeps this update from calling start or stop again.
    connect(&monitor, &ClipboardMonitor::isMonitoringChanged, this, [this] {
        const QSignalBlocker quiet(m_autoSync);
        m_autoSync->setChecked(ClipboardMonitor::shared().isMonitoring());
    });

    // The note appears only where the desktop cannot see other programs' copies; the switch stays
    // usable either way.
    if (const QString reason = ClipboardMonitor::unavailableReason(); !reason.isEmpty()) {
        auto* unavailable = ThemeStyle::muted(new QLabel(reason, controls));
        unavailable->setObjectName(QStringLiteral("autoSyncUnavailable"));
        unavailable->setFont(Typography::font(TextStyle::caption2));
        column->addWidget(unavailable);
    }

    QPushButton* add = borderedButton(QStringLiteral("Add"), "plus", QStringLiteral("addButton"),
                                      TextStyle::caption, controls);
    connect(add, &QPushButton::clicked, this,
            [this] { setManualPanelOpen(m_manualPanel->isHidden()); });
    first->addWidget(add);
    QPushButton* sync = borderedButton(QStringLiteral("Sync"), "arrow.up.circle",
                                       QStringLiteral("syncButton"), TextStyle::caption, controls);
    // Uploads whatever is on the clipboard now, whether or not auto-sync is on; secret and
    // oversized text are handled by the monitor.
    connect(sync, &QPushButton::clicked, this, [] { ClipboardMonitor::shared().syncClipboard(); });
    first->addWidget(sync);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    m_search = PageKit::searchField(QStringLiteral("Search clipboard entries..."),
                                    QStringLiteral("searchField"), controls);
    // Each keystroke restarts the delay, so only the last one reloads.
    connect(m_search, &QLineEdit::textChanged, &m_searchDelay, qOverload<>(&QTimer::start));
    second->addWidget(m_search, 1);
    m_clearButton =
        borderedButton(QStringLiteral("Clear non-pinned"), nullptr,
                       QStringLiteral("clearNonPinnedButton"), TextStyle::caption2, controls);
    // The service reloads the list with this page's filter.
    connect(m_clearButton, &QPushButton::clicked, this,
            [this] { QCoro::connect(ClipboardMonitor::shared().clearNonPinned(), this, [] {}); });
    second->addWidget(m_clearButton);
    column->addLayout(second);
    return controls;
}

QWidget* ClipboardTabView::buildFilterBar() {
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    auto* row = new QHBoxLayout(m_filterBar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    for (const FilterSpec& spec : kFilters) {
        auto* button = new QPushButton(QLatin1String(spec.label), m_filterBar);
        button->setObjectName(QLatin1String(spec.objectName));
        button->setProperty("filterButton", true);
        button->setCheckable(true);
        button->setChecked(spec.filter == m_activeFilter);
        button->setFont(Typography::font(TextStyle::caption2));
        button->setCursor(Qt::PointingHandCursor);
        // Copied into the lambda by value, since spec only lives for the loop iteration.
        const ClipboardFilter filter = spec.filter;
        connect(button, &QPushButton::clicked, this, [this, filter] { selectFilter(filter); });
        row->addWidget(button);
    }
    row->addStretch(1);
    return m_filterBar;
}

QWidget* ClipboardTabView::buildManualPanel() {
    m_manualPanel = new QWidget(this);
    m_manualPanel->setObjectName(QStringLiteral("manualAddPanel"));
    auto* column = new QVBoxLayout(m_manualPanel);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(8);
    m_manualEditor = new QPlainTextEdit(m_manualPanel);
    m_manualEditor->setObjectName(QStringLiteral("manualEditor"));
    m_manualEditor->setFont(Typography::font(TextStyle::caption));
    m_manualEditor->setMinimumHeight(kEditorMinimumHeight);
    m_manualEditor->setMaximumHeight(kEditorMaximumHeight);
    m_manualEditor->setTabChangesFocus(true);
    connect(m_manualEditor, &QPlainTextEdit::textChanged, this,
            &ClipboardTabView::updateSaveEnabled);
    column->addWidget(m_manualEditor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel =
        borderedButton(QStringLiteral("Cancel"), nullptr, QStringLiteral("cancelButton"),
                       TextStyle::caption, m_manualPanel);
    connect(cancel, &QPushButton::clicked, this, [this] { setManualPanelOpen(false); });
    buttons->addWidget(cancel);
    m_saveButton = new QPushButton(QStringLiteral("Save"), m_manualPanel);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setProperty("buttonRole", QStringLiteral("prominent"));
    m_saveButton->setFont(Typography::font(TextStyle::caption));
    m_saveButton->setCursor(Qt::PointingHandCursor);
    connect(m_saveButton, &QPushButton::clicked, this, &ClipboardTabView::save);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    return m_manualPanel;
}

void ClipboardTabView::buildContent() {
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("clipboardContent"));

    m_emptyState = PageKit::emptyState(
        {{QStringLiteral("No clipboard entries"), QStringLiteral("emptyTitle"), std::nullopt},
         {QStringLiteral("Sync your clipboard or add entries manually."),
          QStringLiteral("emptyHint"), TextStyle::caption2}},
        m_content);
    m_content->addWidget(m_emptyState);

    m_list = PageKit::listView(QStringLiteral("clipboardList"), m_model, m_content);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows wrap their text to the width, so a new width lays them out again.
    m_list->setResizeMode(QListView::Adjust);
    auto* row = new ClipboardRow(m_list);
    m_list->setItemDelegate(row);
    // Clicking a row outside its buttons does what the copy button does.
    connect(row, &ClipboardRow::rowClicked, this, [](const QModelIndex& index) {
        ClipboardMonitor::shared().pasteFromCloud(RecordListModel<ClipboardItem>::recordAt(index));
    });
    connect(row, &ClipboardRow::actionTriggered, this,
            [this](const QModelIndex& index, const QString& action) {
                // A copy, so the id and pin flag stay valid after later edits refill the model.
                const ClipboardItem entry = RecordListModel<ClipboardItem>::recordAt(index);
                ClipboardMonitor& monitor = ClipboardMonitor::shared();
                if (action == ClipboardRow::kCopy) {
                    monitor.pasteFromCloud(entry);
                } else if (action == ClipboardRow::kPin) {
                    // An entry without the flag counts as unpinned, so this pins it.
                    QCoro::connect(monitor.togglePin(entry.id, !entry.pinned.value_or(false)), this,
                                   [] {});
                } else if (action == ClipboardRow::kDelete) {
                    QCoro::connect(monitor.deleteEntry(entry.id), this, [] {});
                }
            });
    m_content->addWidget(m_list);
}

QCoro::Task<void> ClipboardTabView::reloadEntries() {
    std::optional<QString> entryType;
    // "all" sends neither a type nor a pin flag; "pinned" sends pinned=true and no type.
    if (m_activeFilter == ClipboardFilter::text) {
        entryType = QStringLiteral("text");
    } else if (m_activeFilter == ClipboardFilter::link) {
        entryType = QStringLiteral("link");
    }
    std::optional<bool> pinned;
    if (m_activeFilter == ClipboardFilter::pinned) {
        pinned = true;
    }
    // Blanks alone are no search; anything else is sent as typed, blanks included.
    std::optional<QString> search;
    if (!m_search->text().trimmed().isEmpty()) {
        search = m_search->text();
    }
    // Everything the page contributes is read now: the page may be gone by the answer.
    return ClipboardMonitor::shared().loadEntries(std::move(entryType), pinned, std::move(search));
}

void ClipboardTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows that the program causes, such as switching to this tab, reload. Shows from the
    // window system, such as restoring the window, do not.
    if (!event->spontaneous()) {
        QCoro::connect(reloadEntries(), this, [] {});
    }
}

void ClipboardTabView::selectFilter(ClipboardFilter filter) {
    m_activeFilter = filter;
    // The pills are checkable, so clicking the active one would uncheck it; setting all of them
    // again leaves exactly one checked.
    for (const FilterSpec& spec : kFilters) {
        m_filterBar->findChild<QPushButton*>(QLatin1String(spec.objectName))
            ->setChecked(spec.filter == filter);
    }
    QCoro::connect(reloadEntries(), this, [] {});
}

void ClipboardTabView::setManualPanelOpen(bool open) {
    m_manualPanel->setVisible(open);
    if (!open) {
        // Closing discards the draft. Opening only moves focus to the editor.
        m_manualEditor->clear();
    } else {
        m_manualEditor->setFocus();
    }
    updateSaveEnabled();
}

void ClipboardTabView::updateSaveEnabled() {
    // Save stays disabled while a save runs and while the text is blank.
    m_saveButton->setEnabled(!m_saving && !m_manualEditor->toPlainText().trimmed().isEmpty());
}

void ClipboardTabView::save() {
    // The trimmed text is what gets sent, so leading and trailing blank lines are dropped.
    const QString text = m_manualEditor->toPlainText().trimmed();
    if (text.isEmpty() || m_saving) {
        return;
    }
    m_saving = true;
    updateSaveEnabled();
    // The typed text is only let go once the service has it; after a failure it stays in the
    // open panel, so nothing the user wrote is lost.
    auto saveThenClose = [](QPointer<ClipboardTabView> page, QString entry) -> QCoro::Task<void> {
        const bool added = co_await ClipboardMonitor::shared().addManual(std::move(entry));
        if (!page) {
            co_return;
        }
        page->m_saving = false;
        if (!added) {
            page->updateSaveEnabled();
            co_return;
        }
        // The service has reloaded the list with this page's filter.
        page->setManualPanelOpen(false);
    };
    // this becomes the QPointer when the coroutine starts; the page is also the context of the
    // detached task.
    QCoro::connect(saveThenClose(this, text), this, [] {});
}

void ClipboardTabView::updateEntries() {
    const QList<ClipboardItem>& entries = AppState::shared().clipboardEntries();
    // The model is refilled inside PageKit::keepingScrollPosition, with the list passed to it,
    // rather than reset bare.
    PageKit::keepingScrollPosition(m_list, [&] { m_model->setRecords(entries); });
    m_clearButton->setEnabled(!entries.isEmpty());
    // With no entries, even under a filter or search, the empty message replaces the list and
    // Clear non-pinned is disabled.
    m_content->setCurrentWidget(entries.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_list));
}

void ClipboardTabView::applyTheme() {
    const ThemeColors& colors = ThemeManager::shared().colors();
    const QColor secondary = colors.mutedForeground;
    // Relies on children named autoSyncSymbol and emptySymbol; findChild returns null if either
    // name is absent.
    findChild<QLabel*>(QStringLiteral("autoSyncSymbol"))
        ->setPixmap(Icons::tinted(QStringLiteral("arrow.triangle.2.circlepath"), colors.foreground,
                                  13, devicePixelRatioF()));
    findChild<QLabel*>(QStringLiteral("emptySymbol"))
        ->setPixmap(Icons::tinted(QStringLiteral("clipboard"), PageKit::withAlpha(secondary, 0.5),
                                  kEmptySymbolSize, devicePixelRatioF()));
    // Recolours every button carrying a symbol property, including those made by borderedButton.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const QString symbol = button->property("symbol").toString();
        if (!symbol.isEmpty()) {
            button->setIcon(QIcon(Icons::tinted(symbol, colors.foreground, 12, 2.0)));
        }
    }
    // The rows read theme colours while painting, so the viewport is repainted to pick up the new
    // ones.
    m_list->viewport()->update();
}
