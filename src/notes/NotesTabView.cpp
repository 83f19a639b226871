/*
 * Builds the notes page: a search field with create, save and delete buttons, a list of notes
 * painted by NoteRowDelegate, and an editor for title, content and pinned. The list mirrors
 * AppState's notes, because showNotes runs on every notesChanged and after each selection change,
 * refilling the model and deciding what is visible. The selection is held only as an id, so a note
 * that leaves the list hides the editor on its own. Edits stay in the editor widgets until save
 * sends them through NoteService and writes them back into AppState.
 */
#include "notes/NotesTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "core/Timestamps.h"
#include "notes/NoteService.h"
#include "ui/Icons.h"
#include "ui/PageKit.h"
#include "ui/RowActionDelegate.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/Typography.h"

namespace {

// Padding around a row's text and the side of the pin icon; sizeHint and paint both use them, so
// the painted lines fit the height that is reported.
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 6;
constexpr int kPin = 12;

// A 30 by 24 bordered button that shows only an icon; `help` becomes its accessible name because
// there is no visible text.
QPushButton* iconButton(const QString& symbol, const QString& name, const QString& help,
                        QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("buttonRole", QStringLiteral("bordered"));
    button->setAccessibleName(help);
    PageKit::themedIcon(button, symbol, 14, &ThemeColors::foreground);
    button->setFixedSize(30, 24);
    return button;
}

}  // namespace

// One note per row: title, first line of content and the pin mark; the selected note on a
// tint of the accent.
class NoteRowDelegate final : public RowActionDelegate {
public:
    using RowActionDelegate::RowActionDelegate;

    // The id of the note to tint; showNotes copies it from the page, so the list view's own
    // selection plays no part.
    std::optional<QString> selectedId;

    // No row actions: a row only reacts to a click, through rowClicked.
    QList<RowAction> actions(const QRect&, const QModelIndex&) const override { return {}; }

    // The title line, a 2 px gap, the preview line and a 1 px separator, plus padding above and
    // below. For example, caption 16 and caption2 13 give 12 + 16 + 2 + 13 + 1 = 44.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const QFontMetrics caption(Typography::font(TextStyle::caption));
        const QFontMetrics caption2(Typography::font(TextStyle::caption2));
        // One point of space under each row.
        return {200, 2 * kPaddingY + caption.height() + 2 + caption2.height() + 1};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const NoteItem& note = RecordListModel<NoteItem>::recordAt(index);
        const ThemeColors& colors = ThemeManager::shared().colors();
        // Drops the bottom pixel, so the separator reserved in sizeHint stays unpainted between
        // rows.
        const QRect row = option.rect.adjusted(0, 0, 0, -1);
        painter->save();
        // An empty selectedId never equals a note id, so with no selection only hover is painted.
        if (selectedId == note.id) {
            painter->fillRect(row, PageKit::withAlpha(colors.primary, 0.12));
        } else {
            paintHover(painter, option, row, 0);
        }
        const QRect content = row.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
        // The text width shrinks by the pin plus 8 px of gap, so elided text never runs under the
        // pin.
        const int width = content.width() - (note.pinned ? kPin + 8 : 0);
        const QFont captionFont = Typography::font(TextStyle::caption);
        const QFont caption2Font = Typography::font(TextStyle::caption2);
        const QFontMetrics caption(captionFont);
        const QFontMetrics caption2(caption2Font);
        // The placeholders are only drawn in the list; the note itself keeps its empty title or
        // content.
        const QString title = note.title.isEmpty() ? QStringLiteral("Untitled") : note.title;
        // One line: the content's line breaks read as spaces.
        const QString text =
            note.content.isEmpty() ? QStringLiteral("No content") : note.content.simplified();
        painter->setFont(captionFont);
        painter->setPen(colors.foreground);
        painter->drawText(QRect(content.left(), content.top(), width, caption.height()),
                          Qt::AlignLeft, caption.elidedText(title, Qt::ElideRight, width));
        painter->setFont(caption2Font);
        painter->setPen(colors.mutedForeground);
        painter->drawText(
            QRect(content.left(), content.top() + caption.height() + 2, width, caption2.height()),
            Qt::AlignLeft, caption2.elidedText(text, Qt::ElideRight, width));
        if (note.pinned) {
            // right() is inclusive, hence the +1: with content.right() at 189 the pin spans x 178
            // to 189. Vertically it is centred on the whole content area.
            const QRect pin(content.right() - kPin + 1, content.center().y() - kPin / 2, kPin,
                            kPin);
            // Rendered at the device's pixel ratio, so the icon keeps its detail on scaled
            // screens.
            painter->drawPixmap(
                pin, Icons::tinted(QStringLiteral("pin.fill"),
                                   PageKit::systemColor(PageKit::SystemColor::yellow), kPin,
                                   painter->device()->devicePixelRatioF()));
        }
        painter->restore();
    }
};

NotesTabView::NotesTabView(QWidget* parent) : QWidget(parent), m_model(this) {
    setObjectName(QStringLiteral("notesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(10, 10, 10, 10);
    top->setSpacing(8);
    m_search =
        PageKit::searchField(QStringLiteral("Search"), QStringLiteral("notesSearchField"), this);
    top->addWidget(m_search, 1);
    auto* createButton = iconButton(QStringLiteral("plus"), QStringLiteral("notesCreateButton"),
                                    QStringLiteral("New note"), this);
    m_saveButton = iconButton(QStringLiteral("square.and.arrow.down"),
                              QStringLiteral("notesSaveButton"), QStringLiteral("Save note"), this);
    m_deleteButton = iconButton(QStringLiteral("trash"), QStringLiteral("notesDeleteButton"),
                                QStringLiteral("Delete note"), this);
    // Retints the trash icon in the destructive colour, replacing the foreground tint that
    // iconButton gave it.
    PageKit::themedIcon(m_deleteButton, QStringLiteral("trash"), 14, &ThemeColors::destructive);
    top->addWidget(createButton);
    top->addWidget(m_saveButton);
    top->addWidget(m_deleteButton);
    layout->addLayout(top);
    layout->addWidget(PageKit::divider(this));

    // Page 0 is the empty label and page 1 the list; showNotes picks between them by row count.
    m_content = new QStackedWidget(this);
    m_content->addWidget(PageKit::emptyLabel(QStringLiteral("No notes"),
                                             QStringLiteral("notesEmptyLabel"), m_content));
    m_list = PageKit::listView(QStringLiteral("notesListView"), &m_model, m_content);
    // Every row gets the same sizeHint, so the view can take one row's height for all of them.
    m_list->setUniformItemSizes(true);
    m_delegate = new NoteRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);
    layout->addWidget(PageKit::divider(this));

    m_editor = new QWidget(this);
    m_editor->setObjectName(QStringLiteral("notesEditor"));
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(10, 10, 10, 10);
    editor->setSpacing(8);
    m_title = new QLineEdit(m_editor);
    m_title->setObjectName(QStringLiteral("notesTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_title->setFont(Typography::font(TextStyle::caption));
    m_text = new QPlainTextEdit(m_editor);
    m_text->setObjectName(QStringLiteral("notesContentEditor"));
    m_text->setFont(Typography::font(TextStyle::caption));
    m_text->setMinimumHeight(90);
    // The list gets the rest of the page.
    m_text->setMaximumHeight(160);
    m_text->setProperty("pageRole", QStringLiteral("editor"));
    auto* pinnedRow = new QHBoxLayout;
    auto* pinnedLabel = new QLabel(QStringLiteral("Pinned"), m_editor);
    pinnedLabel->setFont(Typography::font(TextStyle::caption));
    m_pinned = new ToggleSwitch(QStringLiteral("Pinned"), m_editor);
    m_pinned->setObjectName(QStringLiteral("notesPinnedSwitch"));
    pinnedLabel->setBuddy(m_pinned);
    pinnedRow->addWidget(pinnedLabel);
    pinnedRow->addWidget(m_pinned);
    pinnedRow->addStretch(1);
    editor->addWidget(m_title);
    editor->addWidget(m_text, 1);
    editor->addLayout(pinnedRow);
    layout->addWidget(m_editor);

    // The task is started and its result dropped; the new list reaches the page through AppState's
    // notesChanged.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // As typed: an empty text lists everything.
        QCoro::connect(NoteService::shared().loadNotes(m_search->text()), this, [] {});
    });
    connect(createButton, &QPushButton::clicked, this, &NotesTabView::createNote);
    connect(m_saveButton, &QPushButton::clicked, this, &NotesTabView::saveNote);
    connect(m_deleteButton, &QPushButton::clicked, this, &NotesTabView::deleteNote);
    // Clicks come from the delegate rather than the view's selection model; the note is read from
    // the model at the clicked row when the click happens.
    connect(m_delegate, &RowActionDelegate::rowClicked, this,
            [this](const QModelIndex& index) { select(m_model.at(index.row())); });
    // Any change to the notes in AppState refills the list and checks again whether the selected
    // note is still there.
    connect(&AppState::shared(), &AppState::notesChanged, this, &NotesTabView::showNotes);
    // Rows look up theme colours while painting, so a theme change only needs a repaint of the
    // viewport.
    connect(&ThemeManager::shared(), &ThemeManager::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    PageKit::followTheme(this);
    showNotes();
}

// Scans AppState's list on every call; with duplicate ids the first match wins.
std::optional<NoteItem> NotesTabView::selectedNote() const {
    if (!m_selectedNoteId) {
        return std::nullopt;
    }
    for (const NoteItem& note : AppState::shared().notes()) {
        if (note.id == *m_selectedNoteId) {
            return note;
        }
    }
    return std::nullopt;
}

// Keeps the id, colour and timestamps of `note` and takes title, content and pinned from the
// editor widgets.
NoteItem NotesTabView::withDrafts(const NoteItem& note) const {
    NoteItem edited = note;
    edited.title = m_title->text();
    edited.content = m_text->toPlainText();
    edited.pinned = m_pinned->isChecked();
    return edited;
}

// Overwrites whatever the editor held, so unsaved drafts of the previously selected note are lost.
void NotesTabView::select(const NoteItem& note) {
    m_selectedNoteId = note.id;
    m_title->setText(note.title);
    m_text->setPlainText(note.content);
    m_pinned->setChecked(note.pinned);
    showNotes();
}

void NotesTabView::clearSelection() {
    m_selectedNoteId.reset();
    m_title->clear();
    m_text->clear();
    m_pinned->setChecked(false);
    showNotes();
}

// On success the service has already prepended the note, so select finds it listed and the editor
// opens on it. A failure leaves the current selection as it was.
void NotesTabView::createNote() {
    QCoro::connect(NoteService::shared().createNote(), this,
                   [this](const std::optional<NoteItem>& created) {
                       if (created) {
                           select(*created);
                       }
                   });
}

void NotesTabView::saveNote() {
    // Does nothing when no note is selected or the selected one is no longer listed.
    if (const auto note = selectedNote()) {
        QCoro::connect(save(*note), this, [] {});
    }
}

QCoro::Task<void> NotesTabView::save(NoteItem note) {
    // Lets the code after co_await tell whether the page was destroyed while the request ran.
    QPointer<NotesTabView> self(this);
    const NoteItem sent = withDrafts(note);
    // The colour is passed back unchanged from the listed note, since the editor has no colour
    // field.
    const bool saved = co_await NoteService::shared().updateNote(note.id, sent.title, sent.content,
                                                                 sent.pinned, note.color);
    // Edits typed while the request ran show in the list too, but only while the editor still
    // holds this note: another note's drafts must never land on it.
    NoteItem edited = self && self->m_selectedNoteId == note.id ? self->withDrafts(note) : sent;
    // Written locally whether or not the save succeeded, so the list shows the edits with a local
    // timestamp even when the service refused them.
    edited.updatedAt = timestampNow();
    // Replaces only the first entry with this id; a note deleted in the meantime is not added
    // back.
    AppState::shared().editNotes([&edited](QList<NoteItem>& notes) {
        for (NoteItem& listed : notes) {
            if (listed.id == edited.id) {
                listed = edited;
                break;
            }
        }
    });
    // Only success posts a message here; a failure's message comes from the service call.
    if (saved) {
        AppState::shared().setStatusMessage(QStringLiteral("Note saved"));
    }
}

void NotesTabView::deleteNote() {
    // Only a note still in the list can be deleted; without one the button does nothing.
    const auto note = selectedNote();
    if (!note) {
        return;
    }
    // The editor closes whatever the outcome; a note that could not be deleted stays listed.
    QCoro::connect(NoteService::shared().deleteNote(note->id), this, [this] { clearSelection(); });
}

void NotesTabView::showNotes() {
    PageKit::keepingScrollPosition(m_list,
                                   [this] { m_model.setRecords(AppState::shared().notes()); });
    m_content->setCurrentIndex(m_model.rowCount() == 0 ? 0 : 1);
    // The editor and the save and delete buttons show only while the selected id is still listed.
    // A note that disappears hides them even though m_selectedNoteId keeps its value.
    const bool editing = selectedNote().has_value();
    m_editor->setVisible(editing);
    m_saveButton->setEnabled(editing);
    m_deleteButton->setEnabled(editing);
    // Copied on every refresh so the tint follows the selection; the viewport update repaints rows
    // whose data did not change.
    m_delegate->selectedId = m_selectedNoteId;
    m_list->viewport()->update();
}

void NotesTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only showing the page from within the program reloads.
    if (event->spontaneous()) {
        return;
    }
    // Every visit starts from the first note; unsaved drafts of the last visit are gone anyway.
    QCoro::connect(NoteService::shared().loadNotes(), this, [this] {
        if (!AppState::shared().notes().isEmpty()) {
            select(AppState::shared().notes().first());
        }
    });
}
