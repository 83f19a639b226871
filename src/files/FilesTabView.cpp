/*
 * Builds the Files tab: a toolbar (upload, new folder, list or thumbnail picker, go up), an upload
 * progress row, a breadcrumb bar, a hidden new-folder row and a stacked area that shows an empty
 * label, a list or a grid. The list and the grid share one `RecordListModel`, so switching views
 * only switches the visible page. Changes come in through signals:
 * `FileService::breadcrumbsChanged` rebuilds the crumb buttons and `AppState::fileEntriesChanged`
 * refills the model. Clicks from both delegates go through `entryAction` or `openFolder` to
 * `FileService` coroutines, which run detached through `QCoro::connect` with this view as context.
 */
#include "files/FilesTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "files/FileService.h"
#include "platform/FileDialogs.h"
#include "platform/Platform.h"
#include "ui/ByteSize.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/PillButton.h"
#include "ui/RowActionDelegate.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"
#include "ui/UploadProgressRow.h"

namespace {

// The square action-button size, shared by the row height, the row text width and the tile's
// bottom button row.
constexpr int kButton = RowActionDelegate::kButtonSize;

using Records = RecordListModel<FileListEntry>;

// A folder in blue, a file as a document in the secondary colour.
void paintEntryIcon(QPainter* painter, const FileListEntry& entry, const QRect& rect) {
    // The icon is rendered at the painter device's pixel ratio, so it stays sharp on high-density
    // screens.
    const bool folder = FileService::isFolder(entry);
    // "doc.text" for the list's plain "doc" as well, until the icon table names it.
    const QString symbol = folder ? QStringLiteral("folder.fill") : QStringLiteral("doc.text");
    const QColor color = folder ? PageKit::systemColor(PageKit::SystemColor::blue)
                                : ThemeManager::shared().colors().mutedForeground;
    painter->drawPixmap(
        rect, Icons::tinted(symbol, color, rect.width(), painter->device()->devicePixelRatioF()));
}

// A row of the list: icon, name (and size for a file), delete. The name opens a folder.
class FileRowDelegate final : public RowActionDelegate {
public:
    using RowActionDelegate::RowActionDelegate;

    // One destructive trash button, anchored 10 points in from the row's right edge. This is the
    // same inset `paint` uses, so the text width there leaves room for it.
    QList<RowAction> actions(const QRect& rect, const QModelIndex&) const override {
        return iconButtons(rect.right() - 10, rect.center().y(), 0,
                           {{QStringLiteral("delete"), QStringLiteral("trash"), {}, true}});
    }

    // Height is 6 points of padding above and below, the taller of the text block or the button,
    // and 1 point for the strip `paint` trims off the bottom. For example, with caption 16 and
    // caption2 13 high and a 28-point button, a sized file gets 12 + 31 + 1 = 44 and a folder 12 +
    // 28 + 1 = 41.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const FileListEntry& entry = Records::recordAt(index);
        int text = QFontMetrics(Typography::font(TextStyle::caption)).height();
        if (FilesTabView::listDetail(entry)) {
            text += 2 + QFontMetrics(Typography::font(TextStyle::caption2)).height();
        }
        return {200, 2 * 6 + std::max(text, kButton) + 1};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const FileListEntry& entry = Records::recordAt(index);
        const ThemeColors& colors = ThemeManager::shared().colors();
        // The last pixel row is left unpainted; it is the 1 point that `sizeHint` adds.
        const QRect row = option.rect.adjusted(0, 0, 0, -1);
        paintHover(painter, option, row, 0);
        const QRect content = row.adjusted(10, 6, -10, -6);
        painter->save();
        // A 14-point icon in an 18-point slot (2 points in from the left), followed by an 8-point
        // gap before the text, hence `18 + 8` below.
        const QRect iconRect(content.left() + 2, content.center().y() - 7, 14, 14);
        paintEntryIcon(painter, entry, iconRect);
        const int left = content.left() + 18 + 8;
        // Text ends 8 points before the button column, so a long name is elided rather than drawn
        // under the trash icon.
        const int width = content.right() - kButton - 8 - left;
        const QFont captionFont = Typography::font(TextStyle::caption);
        const QFont caption2Font = Typography::font(TextStyle::caption2);
        const QFontMetrics caption(captionFont);
        const QFontMetrics caption2(caption2Font);
        const std::optional<QString> detail = FilesTabView::listDetail(entry);
        const bool sized = detail.has_value();
        // Centres the one- or two-line block vertically. With heights 16 and 13 the block is 31
        // high and starts 15 points above the centre.
        int top =
            content.center().y() - (caption.height() + (sized ? 2 + caption2.height() : 0)) / 2;
        painter->setFont(captionFont);
        painter->setPen(colors.foreground);
        painter->drawText(
            QRect(left, top, width, caption.height()), Qt::AlignLeft,
            caption.elidedText(FileService::displayName(entry), Qt::ElideRight, width));
        if (sized) {
            top += caption.height() + 2;
            painter->setFont(caption2Font);
            painter->setPen(colors.mutedForeground);
            painter->drawText(QRect(left, top, width, caption2.height()), Qt::AlignLeft, *detail);
        }
        painter->restore();
        paintActions(painter, option, index);
    }
};

// A tile of the grid: a preview, the name (a link for a folder), "Folder" or the size, and a
// row of buttons: "Open" for a folder, download for a file, delete for both. As many 170-point
// columns as fit, 10 points apart.
class FileTileDelegate final : public RowActionDelegate {
public:
    // `kSpacing` is also given to the grid's `setSpacing`, so the column arithmetic in `sizeHint`
    // matches the view's layout.
    static constexpr int kMinimumWidth = 170;
    static constexpr int kSpacing = 10;
    static constexpr int kPadding = 10;
    static constexpr int kPreview = 96;

    using RowActionDelegate::RowActionDelegate;

    // All buttons sit on the bottom row of the padded tile. A file gets download and delete,
    // right-aligned and 8 apart. A folder gets delete on the right, a text "Open" pill on the
    // left, and an invisible custom action over its name.
    QList<RowAction> actions(const QRect& rect, const QModelIndex& index) const override {
        const FileListEntry& entry = Records::recordAt(index);
        const QRect inner = rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        // `QRect::bottom()` is inclusive, hence the `+ 1`, which makes the row exactly `kButton`
        // tall and flush with the padding.
        const int rowTop = inner.bottom() - kButton + 1;
        const int rowCenter = rowTop + kButton / 2;
        const QString trash = QStringLiteral("trash");
        if (!FileService::isFolder(entry)) {
            return iconButtons(
                inner.right(), rowCenter, 8,
                {{QStringLiteral("download"), QStringLiteral("arrow.down.circle.fill"),
                  QStringLiteral("Download file")},
                 {QStringLiteral("delete"), trash, {}, true}});
        }
        QList<RowAction> result =
            iconButtons(inner.right(), rowCenter, 0, {{QStringLiteral("delete"), trash, {}, true}});
        RowAction open;
        open.id = QStringLiteral("open");
        open.text = QStringLiteral("Open");
        const QFontMetrics caption2(Typography::font(TextStyle::caption2));
        // The pill is as wide as its caption2 text plus 8 points each side and 18 high, centred on
        // the button row.
        open.rect =
            QRect(inner.left(), rowCenter - 9, caption2.horizontalAdvance(open.text) + 16, 18);
        result.append(open);
        RowAction name;
        name.id = QStringLiteral("openName");
        // Uses the same wrapping as `paint`, so only the drawn name text is clickable, not the
        // tile's full width.
        name.rect = nameRect(inner, entry);
        name.custom = true;
        result.append(name);
        return result;
    }

    // Example: a viewport of 800 and a 15-point scroll bar give bounds 785 and available 775. That
    // makes 775 / 180 = 4 columns of 775 / 4 − 11 = 182 points each. When fewer than 180 points
    // are available, one 170-point column is used even if it overflows.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The width the view lays tiles out in: it keeps room for a vertical scroll bar.
        const int bounds = view()->maximumViewportSize().width() -
                           view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                        view()->verticalScrollBar());
        const int available = bounds - kSpacing;
        const int columns = std::max(1, available / (kMinimumWidth + kSpacing));
        const int width = std::max(kMinimumWidth, available / columns - kSpacing - 1);
        return {width, tileHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const FileListEntry& entry = Records::recordAt(index);
        const ThemeColors& colors = ThemeManager::shared().colors();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A half-point inset puts the 1-point antialiased border on pixel centres inside the item
        // rectangle.
        const QRectF tile = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(PageKit::withAlpha(colors.mutedForeground, 0.18), 1));
        painter->setBrush(PageKit::withAlpha(colors.mutedForeground, 0.08));
        painter->drawRoundedRect(tile, 10, 10);
        paintHover(painter, option, option.rect, 10);

        const QRect inner = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const QRect preview(inner.left(), inner.top(), inner.width(), kPreview);
        painter->setPen(Qt::NoPen);
        painter->setBrush(PageKit::withAlpha(colors.mutedForeground, 0.12));
        painter->drawRoundedRect(preview, 8, 8);
        const QRect iconRect(preview.center() - QPoint(13, 13), QSize(28, 28));
        paintEntryIcon(painter, entry, iconRect);

        const QRect name = nameRect(inner, entry);
        painter->setFont(Typography::font(TextStyle::caption));
        painter->setPen(colors.foreground);
        // Each wrapped line gets its own caption-height slot, starting at the top of the name
        // area.
        const QStringList lines = nameLines(FileService::displayName(entry), inner.width());
        const int lineHeight = QFontMetrics(Typography::font(TextStyle::caption)).height();
        for (int i = 0; i < lines.size(); ++i) {
            painter->drawText(
                QRect(name.left(), name.top() + i * lineHeight, inner.width(), lineHeight),
                Qt::AlignLeft, lines[i]);
        }

        const QFont caption2 = Typography::font(TextStyle::caption2);
        painter->setFont(caption2);
        painter->setPen(colors.mutedForeground);
        const QString detail = FilesTabView::tileDetail(entry);
        // The detail line sits below room for two name lines, even when the name takes one, so
        // details and buttons line up across all tiles.
        painter->drawText(QRect(inner.left(), inner.top() + kPreview + 8 + 2 * lineHeight + 8,
                                inner.width(), QFontMetrics(caption2).height()),
                          Qt::AlignLeft, detail);
        painter->restore();
        paintActions(painter, option, index);
    }

private:
    // The fixed height every tile shares: padding, preview, gap, two caption lines, gap, detail
    // line, gap, button row. It must change together with the offsets used in `paint` and
    // `actions`.
    static int tileHeight() {
        const int caption = QFontMetrics(Typography::font(TextStyle::caption)).height();
        const int caption2 = QFontMetrics(Typography::font(TextStyle::caption2)).height();
        return 2 * kPadding + kPreview + 8 + 2 * caption + 8 + caption2 + 8 + kButton;
    }

    // The name wrapped to at most two lines, the second cut short when more would follow.
    static QStringList nameLines(const QString& text, int width) {
        // Wrapping falls back to breaking inside a word, so a long name with no spaces still
        // splits over two lines.
        const QFont font = Typography::font(TextStyle::caption);
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each line must be given its width before its text range is known.
            line.setLineWidth(width);
            // When a third line would start, the second is replaced by everything after the first
            // line, elided to the width. For example, a name that needs three lines shows its
            // first line whole and the rest cut to one line ending in an ellipsis.
            if (lines.size() == 2) {
                // The first line starts at index 0, so its length is where the remainder begins.
                lines.last() = QFontMetrics(font).elidedText(text.mid(lines.first().size()),
                                                             Qt::ElideRight, width);
                break;
            }
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return lines;
    }

    // The drawn name's bounds: as wide as its widest line, one caption height per line, placed 8
    // points under the preview. `paint` draws it here and `actions` makes it clickable for
    // folders.
    static QRect nameRect(const QRect& inner, const FileListEntry& entry) {
        const QFont font = Typography::font(TextStyle::caption);
        const QStringList lines = nameLines(FileService::displayName(entry), inner.width());
        int width = 0;
        for (const QString& line : lines) {
            width = std::max(width, QFontMetrics(font).horizontalAdvance(line));
        }
        const int height = QFontMetrics(font).height() * static_cast<int>(lines.size());
        return {inner.left(), inner.top() + kPreview + 8, width, height};
    }
};

// Builds the shared look of the large Upload and Folder toolbar buttons: bordered role, 18-point
// semi-bold title, themed icon, at least 136 by 42.
QPushButton* toolbarActionButton(const QString& title, const QString& symbol, const QString& name,
                                 QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setProperty("buttonRole", QStringLiteral("bordered"));
    button->setFont(Typography::system(18, QFont::DemiBold));
    PageKit::themedIcon(button, symbol, 18, &ThemeColors::foreground);
    button->setMinimumSize(136, 42);
    return button;
}

// A cancelled dialog yields no path and uploads nothing. The one-argument `uploadFile` targets
// whichever folder is being viewed when the dialog returns.
QCoro::Task<void> chooseAndUpload() {
    const std::optional<QString> path = co_await Platform::get<FileDialogs>().chooseFileToOpen();
    if (path) {
        co_await FileService::shared().uploadFile(*path);
    }
}

// Style rules for the crumb buttons: all of them flat with a faint muted background, the current
// one tinted with the primary colour instead. The 3-point vertical padding here is counted in the
// crumb bar's fixed height.
QString extraRules(const ThemeColors& colors) {
    using PageKit::css;
    using PageKit::withAlpha;
    return QStringLiteral(
               "QPushButton[pageRole=\"crumb\"], QPushButton[pageRole=\"currentCrumb\"] {"
               " border: none; border-radius: 6px; padding: 3px 6px; color: %1; background: %2; }"
               "QPushButton[pageRole=\"currentCrumb\"] { background: %3; }")
        .arg(css(colors.foreground), css(withAlpha(colors.mutedForeground, 0.12)),
             css(withAlpha(colors.primary, 0.15)));
}

}  // namespace

// `m_model` is parented to this view and feeds both `m_list` and `m_grid`.
FilesTabView::FilesTabView(QWidget* parent) : QWidget(parent), m_model(this) {
    setObjectName(QStringLiteral("filesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 12, 12, 12);
    toolbar->setSpacing(12);
    auto* upload =
        toolbarActionButton(QStringLiteral("Upload"), QStringLiteral("square.and.arrow.up"),
                            QStringLiteral("filesUploadButton"), this);
    auto* folder =
        toolbarActionButton(QStringLiteral("Folder"), QStringLiteral("folder.badge.plus"),
                            QStringLiteral("filesFolderButton"), this);
    toolbar->addWidget(upload);
    toolbar->addWidget(folder);
    // Segment indexes are the `ViewMode` values cast to integers, so `modeLabels` must list the
    // modes in enum order.
    auto* picker = new SegmentedControl(false, 2, QMargins(2, 2, 2, 2), this);
    picker->setObjectName(QStringLiteral("filesViewPicker"));
    picker->setAccessibleName(QStringLiteral("View"));
    picker->setFixedWidth(180);
    const PillButton::Look look{Typography::font(TextStyle::caption), QMargins(8, 4, 8, 4), {}, 6};
    const std::pair<ViewMode, QString> modeLabels[] = {
        {ViewMode::list, QStringLiteral("List")},
        {ViewMode::thumbnails, QStringLiteral("Thumbnails")}};
    for (const auto& [mode, label] : modeLabels) {
        auto* segment = new PillButton(label, {}, look, picker);
        segment->setObjectName(QStringLiteral("filesView") + label);
        connect(segment, &PillButton::clicked, this, [this, picker, mode] {
            picker->setCurrentIndex(static_cast<qsizetype>(mode));
            setViewMode(mode);
        });
        picker->addSegment(segment);
    }
    // Starts the picker on the current mode rather than always on the first segment.
    picker->setCurrentIndex(static_cast<qsizetype>(m_viewMode));
    toolbar->addWidget(picker);
    m_goUp = new QPushButton(this);
    PageKit::themedIcon(m_goUp, QStringLiteral("arrow.uturn.left"), 16, &ThemeColors::foreground);
    m_goUp->setProperty("buttonRole", QStringLiteral("bordered"));
    m_goUp->setObjectName(QStringLiteral("filesGoUpButton"));
    m_goUp->setAccessibleName(QStringLiteral("Go up"));
    m_goUp->setFixedSize(46, 42);
    toolbar->addWidget(m_goUp);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    auto* progress = new UploadProgressRow(this);
    layout->addWidget(progress);
    // Follows whichever transfer exists now, possibly none. It follows the newest one again each
    // time the service reports that an upload started.
    progress->follow(FileService::shared().transfer());
    connect(&FileService::shared(), &FileService::transferStarted, progress,
            [progress] { progress->follow(FileService::shared().transfer()); });

    auto* crumbBar = new QScrollArea(this);
    crumbBar->setObjectName(QStringLiteral("filesBreadcrumbBar"));
    crumbBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbBar->setFrameShape(QFrame::NoFrame);
    crumbBar->setWidgetResizable(true);
    m_crumbs = new QWidget(crumbBar);
    m_crumbRow = new QHBoxLayout(m_crumbs);
    m_crumbRow->setContentsMargins(10, 0, 10, 8);
    m_crumbRow->setSpacing(6);
    crumbBar->setWidget(m_crumbs);
    // As tall as one row of crumbs; the bar scrolls sideways only.
    crumbBar->setFixedHeight(QFontMetrics(Typography::font(TextStyle::caption2)).height() + 6 + 8 +
                             2);
    layout->addWidget(crumbBar);

    // Hidden until the Folder button toggles it; `setCreatingFolder` shows it and focuses the name
    // field.
    m_newFolderRow = new QWidget(this);
    m_newFolderRow->setObjectName(QStringLiteral("filesNewFolderRow"));
    auto* newFolder = new QHBoxLayout(m_newFolderRow);
    newFolder->setContentsMargins(10, 0, 10, 8);
    newFolder->setSpacing(6);
    m_folderName = new QLineEdit(m_newFolderRow);
    m_folderName->setObjectName(QStringLiteral("filesFolderNameField"));
    m_folderName->setPlaceholderText(QStringLiteral("Folder name"));
    m_folderName->setFont(Typography::font(TextStyle::caption));
    m_createFolder = new QPushButton(QStringLiteral("Create"), m_newFolderRow);
    m_createFolder->setObjectName(QStringLiteral("filesCreateFolderButton"));
    // Stays disabled until the field holds non-blank text; the `textChanged` handler below keeps
    // this up to date.
    m_createFolder->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_newFolderRow);
    cancel->setObjectName(QStringLiteral("filesCancelFolderButton"));
    for (QPushButton* button : {m_createFolder, cancel}) {
        button->setProperty("buttonRole", QStringLiteral("bordered"));
        button->setFont(Typography::font(TextStyle::caption));
    }
    newFolder->addWidget(m_folderName, 1);
    newFolder->addWidget(m_createFolder);
    newFolder->addWidget(cancel);
    m_newFolderRow->hide();
    layout->addWidget(m_newFolderRow);
    layout->addWidget(PageKit::divider(this));

    // Page 0 is the empty label; `showEntries` relies on that index.
    m_content = new QStackedWidget(this);
    m_content->addWidget(PageKit::emptyLabel(QStringLiteral("No files or folders"),
                                             QStringLiteral("filesEmptyLabel"), m_content));
    m_list = PageKit::listView(QStringLiteral("filesListView"), &m_model, m_content);
    auto* rows = new FileRowDelegate(m_list);
    m_list->setItemDelegate(rows);
    m_content->addWidget(m_list);
    m_grid = PageKit::listView(QStringLiteral("filesGridView"), &m_model, m_content);
    // Static icon mode with `Adjust` re-lays out the tiles on resize, which asks
    // `FileTileDelegate::sizeHint` again for the new column count.
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setSpacing(FileTileDelegate::kSpacing);
    auto* tiles = new FileTileDelegate(m_grid);
    m_grid->setItemDelegate(tiles);
    m_content->addWidget(m_grid);
    layout->addWidget(m_content, 1);

    connect(upload, &QPushButton::clicked, this,
            [this] { QCoro::connect(chooseAndUpload(), this, [] {}); });
    connect(folder, &QPushButton::clicked, this,
            [this] { setCreatingFolder(m_newFolderRow->isHidden()); });
    connect(m_goUp, &QPushButton::clicked, this, &FilesTabView::goUp);
    connect(m_folderName, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_createFolder->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_folderName, &QLineEdit::returnPressed, this, &FilesTabView::createFolder);
    connect(m_createFolder, &QPushButton::clicked, this, &FilesTabView::createFolder);
    // Cancel, unlike the toggle, also clears the typed name.
    connect(cancel, &QPushButton::clicked, this, [this] {
        setCreatingFolder(false);
        m_folderName->clear();
    });
    // Clicking a folder's row opens it.
    connect(rows, &RowActionDelegate::rowClicked, this, [this](const QModelIndex& index) {
        // A file's row does nothing: downloads are offered in the grid only.
        const FileListEntry& entry = m_model.at(index.row());
        if (FileService::isFolder(entry)) {
            openFolder(entry);
        }
    });
    // Both delegates report action ids ("delete", "download", "open", "openName") to the same
    // handler.
    for (RowActionDelegate* delegate :
         {static_cast<RowActionDelegate*>(rows), static_cast<RowActionDelegate*>(tiles)}) {
        connect(delegate, &RowActionDelegate::actionTriggered, this, &FilesTabView::entryAction);
    }
    connect(&FileService::shared(), &FileService::breadcrumbsChanged, this,
            &FilesTabView::showBreadcrumbs);
    connect(&AppState::shared(), &AppState::fileEntriesChanged, this, &FilesTabView::showEntries);
    // The delegates read theme colours at paint time, so a repaint is enough after a theme change.
    connect(&ThemeManager::shared(), &ThemeManager::changed, this, [this] {
        m_list->viewport()->update();
        m_grid->viewport()->update();
    });
    PageKit::followTheme(this, extraRules);
    // Fills both parts at once, since the service may already hold breadcrumbs and entries.
    showBreadcrumbs();
    showEntries();
}

// A folder, or a file whose size is unknown, gets no second line; its row is then shorter, as
// `FileRowDelegate::sizeHint` uses the same test.
std::optional<QString> FilesTabView::listDetail(const FileListEntry& entry) {
    if (FileService::isFolder(entry) || !entry.sizeBytes) {
        return std::nullopt;
    }
    return formatSize(*entry.sizeBytes);
}

// Tiles always show a detail line, so a file with no known size is shown as `formatSize(0)`.
QString FilesTabView::tileDetail(const FileListEntry& entry) {
    if (FileService::isFolder(entry)) {
        return QStringLiteral("Folder");
    }
    return formatSize(entry.sizeBytes.value_or(0));
}

// Refilling through `showEntries` also switches the stacked page to the view for the new mode.
void FilesTabView::setViewMode(ViewMode mode) {
    m_viewMode = mode;
    showEntries();
}

void FilesTabView::setCreatingFolder(bool creating) {
    m_newFolderRow->setVisible(creating);
    if (creating) {
        m_folderName->setFocus();
    }
}

// The guard matters for Return, which fires even while the Create button is disabled.
void FilesTabView::createFolder() {
    const QString name = m_folderName->text().trimmed();
    if (name.isEmpty()) {
        return;
    }
    // The row stays open with its text when the folder could not be made.
    QCoro::connect(FileService::shared().createFolder(name), this, [this](bool created) {
        if (created) {
            m_folderName->clear();
            setCreatingFolder(false);
        }
    });
}

// Goes to the parent crumb. For example, "Files > A > B" (3 crumbs) goes to index 1 (A), and two
// crumbs go to index 0, the root. With no crumbs, index 0 is out of range and the service does
// nothing.
void FilesTabView::goUp() {
    const qsizetype crumbs = FileService::shared().breadcrumbs().size();
    QCoro::connect(FileService::shared().navigateToBreadcrumb(crumbs < 3 ? 0 : crumbs - 2), this,
                   [] {});
}

// The displayed name becomes the new crumb's label, so the bar reads the same as the list.
void FilesTabView::openFolder(const FileListEntry& entry) {
    QCoro::connect(
        FileService::shared().navigateToFolder(entry.id, FileService::displayName(entry)), this,
        [] {});
}

// Files and folders use separate service calls, chosen by the same rule the views use to draw
// them.
void FilesTabView::deleteEntry(const FileListEntry& entry) {
    FileService& service = FileService::shared();
    QCoro::connect(FileService::isFolder(entry) ? service.deleteFolder(entry.id)
                                                : service.deleteFile(entry.id),
                   this, [] {});
}

// Ids come from the delegates' `actions`. "open" and "openName" exist only on folder tiles, and
// any other id is ignored.
void FilesTabView::entryAction(const QModelIndex& index, const QString& action) {
    const FileListEntry entry = m_model.at(index.row());
    if (action == QLatin1String("delete")) {
        deleteEntry(entry);
    } else if (action == QLatin1String("open") || action == QLatin1String("openName")) {
        openFolder(entry);
    } else if (action == QLatin1String("download")) {
        QCoro::connect(FileService::shared().downloadFile(entry), this, [] {});
    }
}

void FilesTabView::showBreadcrumbs() {
    // Later, not now: the clicked crumb may be the one asking for this.
    while (QLayoutItem* item = m_crumbRow->takeAt(0)) {
        // The object name is cleared and the widget hidden at once, so until deferred deletion
        // only the new buttons carry the `filesCrumbN` names and take up space.
        if (QWidget* widget = item->widget()) {
            widget->setObjectName(QString());
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<Breadcrumb>& crumbs = FileService::shared().breadcrumbs();
    // Each button captures its own index. The last crumb gets the current style, and clicking it
    // still calls `navigateToBreadcrumb`.
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        auto* crumb = new QPushButton(crumbs[i].name, m_crumbs);
        crumb->setObjectName(QStringLiteral("filesCrumb%1").arg(i));
        crumb->setProperty("pageRole", i == crumbs.size() - 1 ? QStringLiteral("currentCrumb")
                                                              : QStringLiteral("crumb"));
        crumb->setFont(Typography::font(TextStyle::caption2));
        crumb->setCursor(Qt::PointingHandCursor);
        connect(crumb, &QPushButton::clicked, this, [this, i] {
            QCoro::connect(FileService::shared().navigateToBreadcrumb(i), this, [] {});
        });
        m_crumbRow->addWidget(crumb);
        crumb->show();
    }
    // The stretch keeps the crumbs packed to the left.
    m_crumbRow->addStretch(1);
    // Going up is offered only below the root, that is with two or more crumbs.
    m_goUp->setVisible(crumbs.size() >= 2);
}

void FilesTabView::showEntries() {
    QListView* shown = m_viewMode == ViewMode::list ? m_list : m_grid;
    // Replacing the records resets the model, so the visible view's scroll position is kept across
    // the refill.
    PageKit::keepingScrollPosition(
        shown, [this] { m_model.setRecords(AppState::shared().fileEntries()); });
    // An empty folder shows the label page instead of a blank list or grid.
    m_content->setCurrentWidget(m_model.rowCount() == 0 ? m_content->widget(0) : shown);
}

void FilesTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the app itself makes, such as switching back to this tab, reload the folder with
    // the default sort. Shows caused by the window system, such as restoring a minimised window,
    // do not.
    if (!event->spontaneous()) {
        // Back in the folder where the user left the page.
        FileService& service = FileService::shared();
        QCoro::connect(service.load(service.currentFolderId(), FileService::kDefaultSort,
                                    FileService::kDefaultOrder),
                       this, [] {});
    }
}
