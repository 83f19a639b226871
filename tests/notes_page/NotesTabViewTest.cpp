/*
 * Drives the notes page widget against a fake HTTP backend and checks both its widgets and the
 * shared AppState. The fixture serves a notes listing, shows the page, and waits until the first
 * GET has arrived and AppState holds every served note. Each test then edits, saves, deletes,
 * searches or creates through the real widgets and checks the requests the fake server recorded,
 * indexed in arrival order with the opening listing as request 0. Widgets are looked up by object
 * name, so renaming one in the page breaks these lookups.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/AppState.h"
#include "notes/NotesTabView.h"
#include "support/Await.h"
#include "support/FakeServiceBackend.h"
#include "support/QtPrinters.h"

namespace {

using testing_support::FakeServiceBackend;
using testing_support::waitUntil;

// Builds one note as the server sends it. The content is "body of " plus the id, so tests can tell
// notes apart by the editor text. The "color" key is present only when a colour is passed, which
// the save test relies on to check that the colour is sent back.
QJsonObject noteJson(const QString& id, const QString& title,
                     std::optional<QString> color = std::nullopt) {
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("content"), QStringLiteral("body of ") + id},
                     {QStringLiteral("pinned"), false},
                     {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")},
                     {QStringLiteral("updatedAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
    if (color) {
        json.insert(QStringLiteral("color"), *color);
    }
    return json;
}

class NotesPageTest : public testing::Test {
protected:
    // Replaces the route for GET /notes, so the next listing the page asks for returns these
    // notes; the search test calls it between queries to change what each search yields.
    void serveNotes(const QJsonArray& notes) {
        backend.server.route("GET", QStringLiteral("/notes"), FakeServiceBackend::ok(notes));
    }

    // Shows the page and waits for the first listing and the selection it makes.
    void open(const QJsonArray& notes) {
        serveNotes(notes);
        page.resize(600, 600);
        page.show();
        // The listing must be the only request so far, which is why later tests index requests
        // from 1 onward.
        ASSERT_TRUE(waitUntil([this] { return requests() == 1; }));
        // AppState is a process-wide singleton, so this compares against the served count rather
        // than assuming a fresh state; for an empty listing it holds as soon as the shared state
        // has no notes.
        ASSERT_TRUE(waitUntil([&] { return AppState::shared().notes().size() == notes.size(); }));
        // Runs events still queued after the state change, so the page can react to the new
        // listing before the test inspects it.
        QCoreApplication::processEvents();
    }

    qsizetype requests() const { return backend.server.requests().size(); }
    // An unset status message reads as an empty string, so tests can compare it directly.
    QString status() const { return AppState::shared().statusMessage().value_or(QString()); }

    // Looks up a child by object name; the tests dereference the result without a check, so every
    // name used must exist in the page.
    template <typename T>
    T* find(const char* name) {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* editor() { return find<QWidget>("notesEditor"); }
    QLineEdit* title() { return find<QLineEdit>("notesTitleField"); }
    QPlainTextEdit* content() { return find<QPlainTextEdit>("notesContentEditor"); }
    QAbstractButton* pinned() { return find<QAbstractButton>("notesPinnedSwitch"); }
    QPushButton* saveButton() { return find<QPushButton>("notesSaveButton"); }
    QPushButton* deleteButton() { return find<QPushButton>("notesDeleteButton"); }
    QListView* list() { return find<QListView>("notesListView"); }

    void clickRow(int row) {
        // visualRect gives the row's rectangle in viewport coordinates, so the click goes to the
        // viewport at its centre; the row must lie inside the visible 600 by 600 area.
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // isVisibleTo the page tells whether the page itself has hidden the editor, independent of
    // whether the page window is currently on screen.
    bool editing() { return editor()->isVisibleTo(&page); }

    FakeServiceBackend backend;
    NotesTabView page;
};

TEST_F(NotesPageTest, OpeningSelectsTheFirstNote) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("First")),
          noteJson(QStringLiteral("b"), QStringLiteral("Second"))});
    // The first listing asks for a page of 50 notes with no search parameter.
    EXPECT_EQ(backend.server.requests()[0].target, "/notes?pageSize=50");
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    EXPECT_EQ(title()->text(), QStringLiteral("First"));
    EXPECT_EQ(content()->toPlainText(), QStringLiteral("body of a"));
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_TRUE(deleteButton()->isEnabled());

    // No wait follows the click: switching notes fills the editor from notes already in state,
    // without another request.
    clickRow(1);
    EXPECT_EQ(title()->text(), QStringLiteral("Second"));
}

TEST_F(NotesPageTest, NoNotesMeansNoEditorAndNothingToSaveOrDelete) {
    // An empty listing passes the wait in open at once, since the expected count is 0.
    open({});
    EXPECT_FALSE(editing());
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_FALSE(deleteButton()->isEnabled());
    auto* empty = find<QLabel>("notesEmptyLabel");
    EXPECT_TRUE(empty->isVisibleTo(&page));
    EXPECT_EQ(empty->text(), QStringLiteral("No notes"));
}

TEST_F(NotesPageTest, SavingSendsTheDraftsAndTheColourOnlyWhenThereIsOne) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("Plain")),
          noteJson(QStringLiteral("b"), QStringLiteral("Tinted"), QStringLiteral("yellow"))});
    // Both PUT routes are registered up front, because the test saves note a and then note b.
    backend.server.route("PUT", QStringLiteral("/notes/a"),
                         FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}));
    backend.server.route("PUT", QStringLiteral("/notes/b"),
                         FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}));
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    title()->setText(QStringLiteral("Renamed"));
    content()->setPlainText(QStringLiteral("new body\n"));
    pinned()->setChecked(true);
    saveButton()->click();
    // Request 2 means the listing plus one PUT.
    ASSERT_TRUE(waitUntil([this] { return requests() == 2; }));
    EXPECT_EQ(backend.targets()[1], "PUT /notes/a");
    // Note a had no colour, so the body holds exactly title, content and pinned with no "color"
    // key.
    EXPECT_EQ(backend.jsonBody(1),
              (QJsonObject{{QStringLiteral("title"), QStringLiteral("Renamed")},
                           {QStringLiteral("content"), QStringLiteral("new body\n")},
                           {QStringLiteral("pinned"), true}}));
    ASSERT_TRUE(waitUntil([this] { return status() == QLatin1String("Note saved"); }));
    const NoteItem saved = AppState::shared().notes()[0];
    EXPECT_EQ(saved.title, QStringLiteral("Renamed"));
    EXPECT_TRUE(saved.pinned);
    EXPECT_EQ(saved.createdAt, QStringLiteral("2024-05-01T10:00:00Z"));
    // The saved note keeps its creation time but gets a new, valid ISO timestamp as its update
    // time, set locally from the successful answer.
    EXPECT_NE(saved.updatedAt, QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_TRUE(QDateTime::fromString(saved.updatedAt, Qt::ISODate).isValid());

    clickRow(1);
    // Note b is saved without edits; its body still carries the colour from the listing.
    saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return requests() == 3; }));
    EXPECT_EQ(backend.jsonBody(2).value(QStringLiteral("color")), QStringLiteral("yellow"));
}

TEST_F(NotesPageTest, FailedSaveKeepsTheDraftsAndShowsTheEditInTheList) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("Old"))});
    backend.server.route("PUT", QStringLiteral("/notes/a"), FakeServiceBackend::failure(500));
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    title()->setText(QStringLiteral("Edited"));
    saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return status() == QLatin1String("Failed to save note"); }));
    // Even though the server refused the save, the list's copy of the note shows the edited title.
    ASSERT_TRUE(
        waitUntil([] { return AppState::shared().notes()[0].title == QLatin1String("Edited"); }));
    EXPECT_EQ(status(), QStringLiteral("Failed to save note"));
    EXPECT_TRUE(editing());
    EXPECT_EQ(title()->text(), QStringLiteral("Edited"));
}

TEST_F(NotesPageTest, ASaveThatReturnsAfterSwitchingNotesKeepsItsOwnEdits) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("A")),
          noteJson(QStringLiteral("b"), QStringLiteral("B"))});
    testing_support::ScriptedResponse slow =
        FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}});
    // The 300 ms delay keeps the PUT in flight while the test switches to note b and types a new
    // draft.
    slow.delay = std::chrono::milliseconds(300);
    backend.server.route("PUT", QStringLiteral("/notes/a"), slow);
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    title()->setText(QStringLiteral("A edited"));
    saveButton()->click();
    clickRow(1);  // the editor now holds note b
    title()->setText(QStringLiteral("B draft"));
    ASSERT_TRUE(waitUntil([this] { return status() == QLatin1String("Note saved"); }));
    // The late answer updates note a with the edits that were sent, not with the draft the editor
    // now holds, and note b keeps its server title.
    EXPECT_EQ(AppState::shared().notes()[0].title, QStringLiteral("A edited"));
    EXPECT_EQ(AppState::shared().notes()[1].title, QStringLiteral("B"));
}

TEST_F(NotesPageTest, DeletingClosesTheEditorEvenWhenItFails) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("A"))});
    backend.server.route("DELETE", QStringLiteral("/notes/a"), FakeServiceBackend::failure(500));
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    deleteButton()->click();
    // The editor closes even though the DELETE returns 500.
    ASSERT_TRUE(waitUntil([this] { return !editing(); }));
    EXPECT_EQ(backend.targets()[1], "DELETE /notes/a");
    EXPECT_EQ(status(), QStringLiteral("Failed to delete note"));
    // The failed delete leaves the note in state, while the editor is cleared and saving is
    // disabled.
    EXPECT_EQ(AppState::shared().notes().size(), 1);
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_TRUE(title()->text().isEmpty());
}

TEST_F(NotesPageTest, SearchKeepsTheSelectionOnlyWhileTheNoteIsListed) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("Apple")),
          noteJson(QStringLiteral("b"), QStringLiteral("Banana"))});
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    title()->setText(QStringLiteral("Apple draft"));
    auto* search = find<QLineEdit>("notesSearchField");

    serveNotes({noteJson(QStringLiteral("a"), QStringLiteral("Apple"))});
    // The space in the query is percent-encoded as %20 in the request target checked below.
    search->setText(QStringLiteral("app le"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return requests() == 2; }));
    EXPECT_EQ(backend.server.requests()[1].target, "/notes?pageSize=50&search=app%20le");
    ASSERT_TRUE(waitUntil([] { return AppState::shared().notes().size() == 1; }));
    // Note a is still listed after the search, so its selection and the unsaved draft in the title
    // field survive the reload.
    EXPECT_TRUE(editing());
    EXPECT_EQ(title()->text(), QStringLiteral("Apple draft"));

    serveNotes({noteJson(QStringLiteral("b"), QStringLiteral("Banana"))});
    search->setText(QStringLiteral("ban"));
    QTest::keyClick(search, Qt::Key_Return);
    // value(0) yields a default item on an empty list, so the check stays false while the listing
    // is in flight instead of indexing past the end.
    ASSERT_TRUE(
        waitUntil([] { return AppState::shared().notes().value(0).id == QLatin1String("b"); }));
    // The selected note is no longer listed, so the editor closes and both actions are disabled.
    EXPECT_FALSE(editing());
    EXPECT_FALSE(saveButton()->isEnabled());
    EXPECT_FALSE(deleteButton()->isEnabled());
}

TEST_F(NotesPageTest, CreatingSelectsTheNewEmptyNote) {
    open({noteJson(QStringLiteral("a"), QStringLiteral("A"))});
    // The POST answer carries only an id and a creation time, with status 201; the page builds the
    // rest of the new note itself.
    backend.server.route(
        "POST", QStringLiteral("/notes"),
        FakeServiceBackend::ok(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("n")},
                        {QStringLiteral("createdAt"), QStringLiteral("2024-06-01T00:00:00Z")}},
            201));
    ASSERT_TRUE(waitUntil([this] { return editing(); }));
    find<QPushButton>("notesCreateButton")->click();
    // Waiting for an empty title shows the editor switched from note A to the new, empty note.
    ASSERT_TRUE(waitUntil([this] { return title()->text().isEmpty(); }));
    EXPECT_TRUE(editing());
    // The created note is placed first in the shared notes list.
    EXPECT_EQ(AppState::shared().notes()[0].id, QStringLiteral("n"));
    EXPECT_TRUE(content()->toPlainText().isEmpty());
}

}  // namespace
