#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "core/WireRecords.h"
#include "ui/RecordListModel.h"

class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class NoteRowDelegate;
class ToggleSwitch;

// The notes page: search, the list of notes and an editor of local drafts for the selected
// note. Nothing is sent until the save button is pressed.
class NotesTabView : public QWidget {
    Q_OBJECT

public:
    explicit NotesTabView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The note in the list with the selected id; none when it is not (or no longer) listed.
    std::optional<NoteItem> selectedNote() const;
    // `note` with the drafts of the editor.
    NoteItem withDrafts(const NoteItem& note) const;

    void select(const NoteItem& note);
    void clearSelection();
    void createNote();
    void saveNote();
    void deleteNote();
    QCoro::Task<void> save(NoteItem note);
    void showNotes();

    std::optional<QString> m_selectedNoteId;
    RecordListModel<NoteItem> m_model;
    QLineEdit* m_search;
    QPushButton* m_saveButton;
    QPushButton* m_deleteButton;
    QStackedWidget* m_content;
    QListView* m_list;
    NoteRowDelegate* m_delegate;
    QWidget* m_editor;
    QLineEdit* m_title;
    QPlainTextEdit* m_text;
    ToggleSwitch* m_pinned;
};
