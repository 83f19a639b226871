/*
 * Runs the templates page: an editor card on top (key, title, language menu and code), a search
 * field, and a list whose rows `TemplateRowDelegate` draws by hand. The list mirrors AppState's
 * snippets: each `snippetsChanged` rebuilds the model through `showSnippets`, and results of
 * loads, creations and deletions reach the page only that way. The form edits the template named
 * by `m_selectedSnippetId`, which is resolved against the shared list on each use. Saving goes
 * through the `submit` coroutine. `updateEditor` recomputes the heading, the save button and the
 * highlighted row from the current state, and is called after every change to the fields, the
 * selection or the saving flag.
 */
#include "templates/TemplatesTabView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "core/Timestamps.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "templates/CodeEditorLike.h"
#include "templates/TemplateService.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/RowActionDelegate.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/Typography.h"

namespace {

// The same inset is used by `actions`, `sizeHint` and `paint`, so the button hit areas line up
// with the drawn card.
constexpr int kRowGap = 4;  // half the space between two rows
constexpr int kPadding = 10;
constexpr int kButton = RowActionDelegate::kButtonSize;
constexpr int kButtonGap = 2;
// When more than this many lines would be shown, the last one shown gets an ellipsis.
constexpr int kPreviewLines = 4;

// The first lines of the code as the row shows them: wrapped to `width`, at most four, the last
// one cut short with an ellipsis when more follow.
QStringList previewLines(const QString& content, const QFont& font, int width) {
    QStringList lines;
    QStringList paragraphs = content.split(QLatin1Char('\n'));
    // Trailing blank or whitespace-only lines are dropped. Code such as "a\n\n" previews as the
    // single line "a", and empty code gives no preview lines at all.
    while (!paragraphs.isEmpty() && paragraphs.last().trimmed().isEmpty()) {
        paragraphs.removeLast();
    }
    const QFontMetrics metrics(font);
    bool more = false;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // This mode also breaks long tokens that contain no spaces, so every line fits `width`.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A line's text range is only known after it has been given a width, so the width is
            // set before `textStart` and `textLength` are read.
            line.setLineWidth(width);
            // The count is checked after the line exists: a fifth line means more text follows
            // within this paragraph.
            if (lines.size() == kPreviewLines) {
                more = true;
                break;
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // Four full lines followed by another paragraph also count as "more". For example, a
        // paragraph that wraps to exactly four lines and is followed by "}" shows those four lines
        // with an ellipsis. The address comparison picks out the last paragraph without keeping an
        // index.
        if (more || (lines.size() == kPreviewLines && &paragraph != &paragraphs.last())) {
            more = true;
            break;
        }
    }
    // " …" is appended first and the result is then elided to `width`. If the fourth line already
    // fills the width, its tail is cut to make room for the ellipsis.
    if (more && !lines.isEmpty()) {
        lines.last() =
            metrics.elidedText(lines.last() + QStringLiteral(" …"), Qt::ElideRight, width);
    }
    return lines;
}

}  // namespace

// A template per row: the key, title, category and usage on top with copy, edit and delete,
// and the first lines of the code below.
class TemplateRowDelegate final : public RowActionDelegate {
public:
    using RowActionDelegate::RowActionDelegate;

    // Set by the view's `updateEditor`. `paint` tints the row whose id matches and skips the hover
    // effect for it; with nullopt, no row matches.
    std::optional<QString> selectedId;

    QList<RowAction> actions(const QRect& rect, const QModelIndex&) const override {
        const QRect card = rect.adjusted(kRowGap, kRowGap, -kRowGap, -kRowGap);
        // The buttons are placed leftward from the card's right padding and centred on the top
        // line. The first string of each entry is the action name that `actionTriggered` hands to
        // the view.
        return iconButtons(
            card.right() - kPadding, card.top() + kPadding + topLineHeight() / 2, kButtonGap,
            {{QStringLiteral("copy"), QStringLiteral("doc.on.doc"),
              QStringLiteral("Copy template")},
             {QStringLiteral("edit"), QStringLiteral("pencil"), QStringLiteral("Edit template")},
             {QStringLiteral("delete"), QStringLiteral("trash"), QStringLiteral("Delete template"),
              true}});
    }

    // The height is the gaps, the padding and the top line, plus a 6-pixel gap and one line
    // spacing per preview line when the code yields any preview. For example, with a top line of
    // 28 and a line spacing of 14, two preview lines give 8 + 20 + 28 + 6 + 28 = 90.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const SnippetItem& snippet = RecordListModel<SnippetItem>::recordAt(index);
        // The width is taken from the viewport, not from the style option, so the preview wraps at
        // the row width the list actually has.
        const int width = view()->viewport()->width();
        const qsizetype lines =
            previewLines(snippet.content, previewFont(), previewWidth(width)).size();
        const int preview = lines == 0 ? 0 : 6 + static_cast<int>(lines) * previewLineHeight();
        return {width, 2 * kRowGap + 2 * kPadding + topLineHeight() + preview};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const SnippetItem& snippet = RecordListModel<SnippetItem>::recordAt(index);
        const ThemeColors& colors = ThemeManager::shared().colors();
        const QRectF card = QRectF(option.rect.adjusted(kRowGap, kRowGap, -kRowGap, -kRowGap))
                                .adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = selectedId == snippet.id;
        painter->setBrush(selected ? PageKit::withAlpha(colors.primary, 0.12)
                                   : PageKit::withAlpha(colors.card, 0.3));
        painter->setPen(QPen(PageKit::withAlpha(colors.mutedForeground, 0.16), 1));
        painter->drawRoundedRect(card, 8, 8);
        if (!selected) {
            paintHover(painter, option, card.toRect(), 8);
        }

        const QRect content = card.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const int lineTop = content.top();
        const int lineHeight = topLineHeight();
        // Room is left for three buttons, two gaps between them and 8 more pixels. All text on the
        // top line must end before this edge.
        const int right = content.right() - 3 * kButton - 2 * kButtonGap - 8;
        int x = content.left();

        // The key on a tint of the accent.
        const QFont keyFont = PageKit::monospaced(11);
        const QString key = QStringLiteral("/") + snippet.shortcut;
        const QFontMetrics keyMetrics(keyFont);
        // The pill is the key's width plus 18, but at most half of the free width, so a long key
        // still leaves room for the title. The text is elided to the pill's width minus 16, which
        // leaves 8 pixels on each side.
        const int keyWidth = std::min(keyMetrics.horizontalAdvance(key) + 18, (right - x) / 2);
        const QRect keyPill(x, lineTop, keyWidth, lineHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(PageKit::withAlpha(colors.primary, 0.15));
        painter->drawRoundedRect(keyPill, 6, 6);
        painter->setFont(keyFont);
        painter->setPen(colors.primary);
        painter->drawText(keyPill.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          keyMetrics.elidedText(key, Qt::ElideRight, keyWidth - 16));
        // `QRect::right()` is the last pixel inside the rectangle, hence the +1 before the 8-pixel
        // gap.
        x = keyPill.right() + 1 + 8;

        // Usage, right-aligned before the buttons.
        const QFont caption2 = Typography::font(TextStyle::caption2);
        const QFontMetrics caption2Metrics(caption2);
        const QString usage = QStringLiteral("Used %1x").arg(snippet.usageCount);
        const int usageWidth = caption2Metrics.horizontalAdvance(usage);
        painter->setFont(caption2);
        painter->setPen(colors.mutedForeground);
        painter->drawText(QRect(right - usageWidth, lineTop, usageWidth, lineHeight),
                          Qt::AlignVCenter | Qt::AlignRight, usage);
        // The title and the category pill must end 8 pixels before the usage text.
        const int textRight = right - usageWidth - 8;

        // "#category" pill, then the title in what is left.
        const QString category = snippet.category && !snippet.category->isEmpty()
                                     ? QStringLiteral("#") + *snippet.category
                                     : QString();
        const int categoryWidth =
            category.isEmpty() ? 0 : caption2Metrics.horizontalAdvance(category) + 12;
        QFont titleFont = Typography::font(TextStyle::caption);
        titleFont.setWeight(QFont::DemiBold);
        const QFontMetrics titleMetrics(titleFont);
        // The category pill and its gap are subtracted only when there is a category. Clamping at
        // 0 keeps a crowded row from producing a negative width.
        const int titleSpace = std::max(0, textRight - x - (categoryWidth ? categoryWidth + 8 : 0));
        const QString title = titleMetrics.elidedText(snippet.title, Qt::ElideRight, titleSpace);
        painter->setFont(titleFont);
        painter->setPen(colors.foreground);
        painter->drawText(QRect(x, lineTop, titleSpace, lineHeight),
                          Qt::AlignVCenter | Qt::AlignLeft, title);
        // The position advances by the width of the elided title as drawn, so the category pill
        // sits right after the title, not at the end of the title's space.
        x += titleMetrics.horizontalAdvance(title) + 8;
        // A pill that would run past `textRight` is not drawn at all.
        if (!category.isEmpty() && x + categoryWidth <= textRight) {
            // The pill is the caption font's height plus 4, centred vertically within the top
            // line.
            const QRect pill(x, lineTop + (lineHeight - caption2Metrics.height() - 4) / 2,
                             categoryWidth, caption2Metrics.height() + 4);
            painter->setPen(Qt::NoPen);
            painter->setBrush(PageKit::withAlpha(colors.mutedForeground, 0.14));
            painter->drawRoundedRect(pill, 4, 4);
            painter->setFont(caption2);
            painter->setPen(colors.mutedForeground);
            painter->drawText(pill, Qt::AlignCenter, category);
        }

        // The first lines of the code.
        const QFont preview = previewFont();
        painter->setFont(preview);
        painter->setPen(colors.mutedForeground);
        // The preview starts 6 pixels below the top line, the same 6 that `sizeHint` adds.
        int y = lineTop + lineHeight + 6;
        for (const QString& line : previewLines(snippet.content, preview, content.width())) {
            painter->drawText(QRect(content.left(), y, content.width(), previewLineHeight()),
                              Qt::AlignVCenter | Qt::AlignLeft, line);
            y += previewLineHeight();
        }
        // The painter is restored before `paintActions`, so the buttons are drawn without the
        // fonts and pens set above.
        painter->restore();
        paintActions(painter, option, index);
    }

private:
    static QFont previewFont() { return PageKit::monospaced(11); }
    static int previewLineHeight() { return QFontMetrics(previewFont()).lineSpacing(); }
    static int previewWidth(int rowWidth) { return rowWidth - 2 * kRowGap - 2 * kPadding; }
    // Shared by `actions`, `sizeHint` and `paint`. It is a button's size, or the key font's height
    // plus 6 when that is taller.
    static int topLineHeight() {
        return std::max(kButton, QFontMetrics(PageKit::monospaced(11)).height() + 6);
    }
};

TemplatesTabView::TemplatesTabView(QWidget* parent) : QWidget(parent), m_model(this) {
    setObjectName(QStringLiteral("templatesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("templatesEditorCard"));
    card->setProperty("pageRole", QStringLiteral("card"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(3);
    m_heading = new QLabel(QStringLiteral("New Template"), card);
    m_heading->setObjectName(QStringLiteral("templatesHeading"));
    m_heading->setFont(Typography::font(TextStyle::headline));
    headings->addWidget(m_heading);
    headings->addWidget(PageKit::secondaryLabel(
        QStringLiteral("Code templates and snippets with syntax highlighting."),
        QStringLiteral("templatesSubtitle"), card));
    header->addLayout(headings);
    header->addStretch(1);
    auto* newButton = new QPushButton(QStringLiteral("New Template"), card);
    newButton->setObjectName(QStringLiteral("templatesNewButton"));
    PageKit::themedIcon(newButton, QStringLiteral("plus"), 12, &ThemeColors::primaryForeground);
    newButton->setProperty("buttonRole", QStringLiteral("prominent"));
    newButton->setFont(Typography::font(TextStyle::caption));
    header->addWidget(newButton, 0, Qt::AlignTop);
    cardLayout->addLayout(header);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    auto* keyBox = new QFrame(card);
    keyBox->setObjectName(QStringLiteral("templatesKeyBox"));
    keyBox->setProperty("pageRole", QStringLiteral("field"));
    auto* keyLayout = new QHBoxLayout(keyBox);
    keyLayout->setContentsMargins(10, 7, 10, 7);
    keyLayout->setSpacing(0);
    auto* slash = new QLabel(QStringLiteral("/"), keyBox);
    slash->setProperty("pageRole", QStringLiteral("secondary"));
    slash->setFont(PageKit::monospaced(11));
    m_shortcut = new QLineEdit(keyBox);
    m_shortcut->setObjectName(QStringLiteral("templatesKeyField"));
    m_shortcut->setPlaceholderText(QStringLiteral("hello.world"));
    m_shortcut->setFont(PageKit::monospaced(11));
    m_shortcut->setFrame(false);
    keyLayout->addWidget(slash);
    keyLayout->addWidget(m_shortcut, 1);
    fields->addWidget(keyBox, 1);
    m_title = new QLineEdit(card);
    m_title->setObjectName(QStringLiteral("templatesTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setFont(Typography::font(TextStyle::caption));
    fields->addWidget(m_title, 1);
    m_language = new QComboBox(card);
    m_language->setObjectName(QStringLiteral("templatesLanguageMenu"));
    m_language->setAccessibleName(QStringLiteral("Language"));
    m_language->setPlaceholderText(QStringLiteral("Language"));
    // `setCategory` looks categories up in this same list, so the menu's order defines the indices
    // it selects.
    m_language->addItems(languageOptions);
    m_language->setFixedWidth(160);
    m_language->setFont(Typography::font(TextStyle::caption));
    fields->addWidget(m_language);
    cardLayout->addLayout(fields);

    auto* codeBlock = new QVBoxLayout;
    codeBlock->setSpacing(6);
    codeBlock->addWidget(PageKit::secondaryLabel(QStringLiteral("Code"),
                                                 QStringLiteral("templatesCodeLabel"), card));
    m_code = new CodeEditorLike(card);
    m_code->setObjectName(QStringLiteral("templatesCodeEditor"));
    m_code->setMinimumHeight(200);
    codeBlock->addWidget(m_code, 1);
    cardLayout->addLayout(codeBlock, 1);

    auto* actions = new QHBoxLayout;
    m_formError = new QLabel(card);
    m_formError->setObjectName(QStringLiteral("templatesFormError"));
    m_formError->setProperty("pageRole", QStringLiteral("error"));
    m_formError->setFont(Typography::font(TextStyle::caption));
    m_formError->setWordWrap(true);
    m_formError->hide();
    actions->addWidget(m_formError, 1);
    actions->addStretch(0);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card);
    cancel->setObjectName(QStringLiteral("templatesCancelButton"));
    cancel->setProperty("buttonRole", QStringLiteral("bordered"));
    m_saveButton = new QPushButton(QStringLiteral("Create"), card);
    m_saveButton->setObjectName(QStringLiteral("templatesSaveButton"));
    m_saveButton->setProperty("buttonRole", QStringLiteral("prominent"));
    m_saveButton->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(m_saveButton);
    cardLayout->addLayout(actions);
    layout->addWidget(card);

    m_search = PageKit::searchField(QStringLiteral("Search templates by key, title, or content..."),
                                    QStringLiteral("templatesSearchField"), this);
    layout->addWidget(m_search);

    m_content = new QStackedWidget(this);
    m_content->addWidget(PageKit::emptyLabel(QStringLiteral("No templates yet"),
                                             QStringLiteral("templatesEmptyLabel"), m_content));
    m_list = PageKit::listView(QStringLiteral("templatesListView"), &m_model, m_content);
    // With `Adjust`, the items are laid out again when the viewport is resized, so `sizeHint`
    // rewraps each preview at the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_delegate = new TemplateRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    connect(newButton, &QPushButton::clicked, this, &TemplatesTabView::resetDraft);
    connect(cancel, &QPushButton::clicked, this, &TemplatesTabView::resetDraft);
    connect(m_saveButton, &QPushButton::clicked, this, &TemplatesTabView::saveOrCreate);
    // `activated` fires only on the user's choice, not on `setCurrentIndex`. A category set by
    // `setCategory` is therefore not overwritten by this handler.
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_category = m_language->itemText(index); });
    // Every edit to the key, the title or the code re-checks whether the save button is enabled.
    for (QLineEdit* field : {m_shortcut, m_title}) {
        connect(field, &QLineEdit::textChanged, this, &TemplatesTabView::updateEditor);
    }
    connect(m_code, &CodeEditorLike::textChanged, this, &TemplatesTabView::updateEditor);
    // Searching happens only on Return. The results arrive through AppState and `showSnippets`,
    // and empty text is treated as no search by `loadSnippets`.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        QCoro::connect(TemplateService::shared().loadSnippets(m_search->text()), this, [] {});
    });
    connect(m_delegate, &RowActionDelegate::rowClicked, this,
            [this](const QModelIndex& index) { select(m_model.at(index.row())); });
    connect(m_delegate, &RowActionDelegate::actionTriggered, this,
            [this](const QModelIndex& index, const QString& action) {
                // Taken as a copy, so it does not depend on the model's storage while the action
                // runs.
                const SnippetItem snippet = m_model.at(index.row());
                if (action == QLatin1String("copy")) {
                    copySnippet(snippet);
                } else if (action == QLatin1String("edit")) {
                    select(snippet);
                } else if (action == QLatin1String("delete")) {
                    // `deleteSnippet` acts on the selected template, so the clicked row is made
                    // the selection first. The form is reset once the deletion task finishes, so a
                    // draft that was being edited is dropped.
                    m_selectedSnippetId = snippet.id;
                    deleteSnippet();
                }
            });
    // Loads, creations, updates and deletions all reach the rows through this signal.
    connect(&AppState::shared(), &AppState::snippetsChanged, this, &TemplatesTabView::showSnippets);
    // Row colours are read from the theme at paint time, so a theme change needs only a repaint.
    connect(&ThemeManager::shared(), &ThemeManager::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    PageKit::followTheme(this);
    // Resetting the draft first gives the form its defaults; `showSnippets` then fills the list
    // and calls `updateEditor` again.
    resetDraft();
    showSnippets();
}

// The id is resolved against the current shared list. A template that was deleted, or dropped by a
// reload, counts as no selection, and the form then reads as "new" even though
// `m_selectedSnippetId` is still set.
std::optional<SnippetItem> TemplatesTabView::selectedSnippet() const {
    if (!m_selectedSnippetId) {
        return std::nullopt;
    }
    for (const SnippetItem& snippet : AppState::shared().snippets()) {
        if (snippet.id == *m_selectedSnippetId) {
            return snippet;
        }
    }
    return std::nullopt;
}

// Serves both New and Cancel. `updateEditor` runs last so the heading and the button reflect the
// cleared fields.
void TemplatesTabView::resetDraft() {
    m_selectedSnippetId.reset();
    m_shortcut->clear();
    m_title->clear();
    m_code->setText(QString());
    // A new draft starts with this category chosen.
    setCategory(QStringLiteral("javascript"));
    setFormError(std::nullopt);
    updateEditor();
}

void TemplatesTabView::select(const SnippetItem& snippet) {
    m_selectedSnippetId = snippet.id;
    m_shortcut->setText(snippet.shortcut);
    m_title->setText(snippet.title);
    m_code->setText(snippet.content);
    // A template with no category clears `m_category`, and the menu then shows its placeholder.
    setCategory(snippet.category.value_or(QString()));
    updateEditor();
}

void TemplatesTabView::setCategory(const QString& category) {
    m_category = category;
    // A category outside the menu (or none) selects no entry.
    m_language->setCurrentIndex(static_cast<int>(languageOptions.indexOf(category)));
}

void TemplatesTabView::setFormError(const std::optional<QString>& error) {
    m_formError->setText(error.value_or(QString()));
    m_formError->setVisible(error.has_value());
}

void TemplatesTabView::setSaving(bool saving) {
    m_saving = saving;
    updateEditor();
}

// Recomputes everything from the current state on each call, so calling it more often than needed
// changes nothing.
void TemplatesTabView::updateEditor() {
    const bool editing = selectedSnippet().has_value();
    m_heading->setText(editing ? QStringLiteral("Edit Template") : QStringLiteral("New Template"));
    m_saveButton->setText(m_saving  ? QStringLiteral("Saving...")
                          : editing ? QStringLiteral("Update")
                                    : QStringLiteral("Create"));
    // The fields are checked after trimming: a title of only spaces keeps the button disabled.
    m_saveButton->setEnabled(!m_saving && !m_shortcut->text().trimmed().isEmpty() &&
                             !m_title->text().trimmed().isEmpty() &&
                             !m_code->text().trimmed().isEmpty());
    // Repaints the list only when the highlighted id has actually changed.
    if (m_delegate->selectedId != m_selectedSnippetId) {
        m_delegate->selectedId = m_selectedSnippetId;
        m_list->viewport()->update();
    }
}

void TemplatesTabView::saveOrCreate() {
    // The key and the title are sent trimmed: " x " goes out as "x".
    const QString shortcut = m_shortcut->text().trimmed();
    const QString title = m_title->text().trimmed();
    // The same rule `updateEditor` uses to enable the button, reported in the form when it fails
    // here.
    if (shortcut.isEmpty() || title.isEmpty() || m_code->text().trimmed().isEmpty()) {
        setFormError(QStringLiteral("Key, title, and code are required."));
        return;
    }
    // The code goes as typed: its own blanks and line breaks are part of it.
    QCoro::connect(submit(shortcut, title, m_code->text()), this, [] {});
}

QCoro::Task<void> TemplatesTabView::submit(QString shortcut, QString title, QString content) {
    // The view may be destroyed while a request is pending. After each `co_await`, the view is
    // touched only through `self`, and only after checking it is not null.
    QPointer<TemplatesTabView> self(this);
    setSaving(true);
    setFormError(std::nullopt);
    const std::optional<SnippetItem> selected = selectedSnippet();
    // An empty category means none was chosen, and it is sent as absent so it is left out of the
    // request body.
    const std::optional<QString> category =
        m_category.isEmpty() ? std::nullopt : std::optional<QString>(m_category);
    TemplateService& service = TemplateService::shared();
    // Prefers the status message the failed request left in AppState, and falls back to the given
    // text when there is none.
    const auto failure = [](const QString& fallback) {
        const QString status = AppState::shared().statusMessage().value_or(QString());
        return status.isEmpty() ? fallback : status;
    };

    // The template is updated only while the selected id still resolves in the shared list;
    // otherwise a new one is created.
    if (selected) {
        const bool saved =
            co_await service.updateSnippet(selected->id, shortcut, title, content, category);
        if (saved) {
            // `updateSnippet` leaves the list to its caller, so the entry is patched here instead
            // of being reloaded. The update time is taken on this side.
            AppState::shared().editSnippets([&](QList<SnippetItem>& snippets) {
                for (SnippetItem& listed : snippets) {
                    if (listed.id == selected->id) {
                        listed.shortcut = shortcut;
                        listed.title = title;
                        listed.content = content;
                        listed.category = category;
                        listed.updatedAt = timestampNow();
                        break;
                    }
                }
            });
            // Runs even when the view has gone away, since it touches only the shared state.
            AppState::shared().setStatusMessage(QStringLiteral("Template saved"));
        } else if (self) {
            self->setFormError(failure(QStringLiteral("Failed to save template")));
        }
    } else {
        const std::optional<SnippetItem> created =
            co_await service.createSnippet(shortcut, title, content, category);
        // The error text is read before the reload, because a failed reload could replace the
        // status message.
        const QString error =
            created ? QString() : failure(QStringLiteral("Failed to create template"));
        // The list is reloaded with the search still in the field, so the new template shows up
        // within the same filter.
        const QString search = self ? self->m_search->text() : QString();
        co_await service.loadSnippets(search.isEmpty() ? std::nullopt
                                                       : std::optional<QString>(search));
        // A failed creation keeps the draft, so the code typed is not lost.
        if (self && created) {
            // A successful creation clears the form.
            self->resetDraft();
        } else if (self) {
            self->setFormError(error);
        }
    }
    // Without the view there is no button to re-enable.
    if (self) {
        self->setSaving(false);
    }
}

void TemplatesTabView::copySnippet(const SnippetItem& snippet) {
    Platform::get<Pasteboard>().writeText(snippet.content);
    AppState::shared().setStatusMessage(QStringLiteral("Copied /") + snippet.shortcut +
                                        QStringLiteral(" to clipboard"));
    // The service counts the use on expansion; the local count rises whatever it answers.
    auto countUse = [](SnippetItem used) -> QCoro::Task<void> {
        co_await TemplateService::shared().expandSnippet(used.shortcut);
        AppState::shared().editSnippets([&used](QList<SnippetItem>& snippets) {
            for (SnippetItem& listed : snippets) {
                // The entry is matched by id because the list may have been reloaded while the
                // expansion was pending. If the template has since gone, nothing changes.
                if (listed.id == used.id) {
                    ++listed.usageCount;
                    break;
                }
            }
        });
    };
    QCoro::connect(countUse(snippet), this, [] {});
}

void TemplatesTabView::deleteSnippet() {
    const std::optional<SnippetItem> selected = selectedSnippet();
    // Nothing happens when the selection no longer resolves in the shared list.
    if (!selected) {
        return;
    }
    // The draft is reset once the deletion task finishes, whether or not the service deleted it,
    // as long as this view still exists.
    QCoro::connect(TemplateService::shared().deleteSnippet(selected->id), this,
                   [this] { resetDraft(); });
}

void TemplatesTabView::showSnippets() {
    PageKit::keepingScrollPosition(m_list,
                                   [this] { m_model.setRecords(AppState::shared().snippets()); });
    // Page 0 is the empty label and page 1 is the list, in the order they were added.
    m_content->setCurrentIndex(m_model.rowCount() == 0 ? 0 : 1);
    // The selected template may have left the list, which turns the form back into "new".
    updateEditor();
}

void TemplatesTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Non-spontaneous show events come from the program showing the page, for example on a change
    // of page. Window-system shows such as a restore do not reload. The reload ignores any text
    // still in the search field, so the list and the field may disagree until Return is pressed.
    if (!event->spontaneous()) {
        // Every visit lists the first templates, whatever the search field still holds.
        QCoro::connect(TemplateService::shared().loadSnippets(), this, [] {});
    }
}
