/*
 * Tests NoteService against a fake backend. Each test checks the request path and JSON body that a
 * call sends, and how the shared AppState notes list and status message change with each answer.
 * The table-driven tests reset the list to one "old" note and clear the status before each row, so
 * one row never affects the next. Each service call returns a future that is awaited before
 * anything is checked.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/AppState.h"
#include "notes/NoteService.h"
#include "support/Await.h"
#include "support/FakeServiceBackend.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::idsOf;
using testing_support::ScriptedResponse;

// A local note with fixed content and dates, where updatedAt equals createdAt.
NoteItem note(const QString& id, const QString& title = QStringLiteral("t")) {
    NoteItem item;
    item.id = id;
    item.title = title;
    item.content = QStringLiteral("c");
    item.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    item.updatedAt = item.createdAt;
    return item;
}

// A server record with every field set, so the test can check that pinned and color are read.
QJsonObject noteJson(const QString& id) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), QStringLiteral("T ") + id},
            {QStringLiteral("content"), QStringLiteral("C")},
            {QStringLiteral("pinned"), true},
            {QStringLiteral("color"), QStringLiteral("yellow")},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2024-05-02T10:00:00Z")}};
}

class NoteServiceTest : public testing::Test {
protected:
    QString statusMessage() const { return AppState::shared().statusMessage().value_or(QString()); }

    FakeServiceBackend backend;
    NoteService& notes = NoteService::shared();
};

// An absent or empty search adds no parameter, but a single space still does.
TEST_F(NoteServiceTest, SearchTextsAreEncodedIntoTheListingPath) {
    backend.server.respond(FakeServiceBackend::ok(QJsonArray{}));
    const std::pair<std::optional<QString>, QByteArray> rows[] = {
        {std::nullopt, "/notes?pageSize=50"},
        {QString(), "/notes?pageSize=50"},
        {QStringLiteral("a b"), "/notes?pageSize=50&search=a%20b"},
        {QStringLiteral(" "), "/notes?pageSize=50&search=%20"},
        // "&", "=" and "+" are encoded so a search can never add a parameter.
        {QStringLiteral("a&page=2+b"), "/notes?pageSize=50&search=a%26page%3D2%2Bb"},
        {QStringLiteral("x/y?z:@"), "/notes?pageSize=50&search=x/y?z:@"},
        {QStringLiteral("café #1"), "/notes?pageSize=50&search=caf%C3%A9%20%231"},
    };
    for (const auto& [search, target] : rows) {
        // Cleared on each row so that requests()[0] is this row's listing.
        backend.server.clearRequests();
        await(notes.loadNotes(search));
        ASSERT_EQ(backend.server.requests().size(), 1);
        EXPECT_EQ(backend.server.requests()[0].target, target);
    }
}

TEST_F(NoteServiceTest, ListingAnswers) {
    struct Row {
        const char* what;
        ScriptedResponse answer;
        QList<QString> listed;  // the list before is {"old"}
        QString status;
    };
    // A failure keeps the old list and sets a status, while a success with no data empties the
    // list.
    const Row rows[] = {
        {"notes in order",
         FakeServiceBackend::ok(
             QJsonArray{noteJson(QStringLiteral("n2")), noteJson(QStringLiteral("n1"))}),
         {QStringLiteral("n2"), QStringLiteral("n1")},
         QString()},
        {"no data empties the list", FakeServiceBackend::ok(), {}, QString()},
        {"unauthorised",
         FakeServiceBackend::failure(401),
         {QStringLiteral("old")},
         QStringLiteral("Failed to load notes")},
        {"one bad note fails all",
         {200, R"({"success":true,"data":[{"id":"n"}]})"},
         {QStringLiteral("old")},
         QStringLiteral("Failed to load notes")},
    };
    for (const Row& row : rows) {
        AppState::shared().setNotes({note(QStringLiteral("old"))});
        AppState::shared().setStatusMessage(std::nullopt);
        backend.server.respond(row.answer);
        await(notes.loadNotes());
        EXPECT_EQ(idsOf(AppState::shared().notes()), row.listed) << row.what;
        EXPECT_EQ(statusMessage(), row.status) << row.what;
    }
    // A separate load checks that pinned and color are copied from the record.
    backend.server.respond(FakeServiceBackend::ok(QJsonArray{noteJson(QStringLiteral("n"))}));
    await(notes.loadNotes());
    const NoteItem& loaded = AppState::shared().notes().at(0);
    EXPECT_TRUE(loaded.pinned);
    EXPECT_EQ(loaded.color, QStringLiteral("yellow"));
}

TEST_F(NoteServiceTest, CreatePostsAnEmptyNoteAndPutsItFirst) {
    // The new note is inserted before "old" in the list.
    AppState::shared().setNotes({note(QStringLiteral("old"))});
    backend.server.respond(FakeServiceBackend::ok(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("new")},
                    {QStringLiteral("createdAt"), QStringLiteral("2024-06-01T08:00:00Z")}},
        201));
    // The answer carries only id and createdAt, so the returned note has default fields apart from
    // those two, and updatedAt is copied from createdAt.
    const std::optional<NoteItem> created = await(notes.createNote());

    EXPECT_EQ(backend.targets(), QList<QByteArray>{"POST /notes"});
    EXPECT_EQ(backend.jsonBody(0), (QJsonObject{{QStringLiteral("title"), QString()},
                                                {QStringLiteral("content"), QString()}}));
    ASSERT_TRUE(created.has_value());
    NoteItem expected;
    expected.id = QStringLiteral("new");
    expected.createdAt = QStringLiteral("2024-06-01T08:00:00Z");
    expected.updatedAt = expected.createdAt;
    EXPECT_EQ(*created, expected);
    EXPECT_EQ(idsOf(AppState::shared().notes()),
              (QList<QString>{QStringLiteral("new"), QStringLiteral("old")}));
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

TEST_F(NoteServiceTest, CreateWithoutDataOrFailingCreatesNothing) {
    AppState::shared().setNotes({note(QStringLiteral("old"))});
    // A 201 with no data yields nullopt without a status; only the 500 below sets a message, and
    // neither answer changes the list.
    backend.server.respond(FakeServiceBackend::ok(QJsonValue::Undefined, 201));
    EXPECT_EQ(await(notes.createNote()), std::nullopt);
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);

    backend.server.respond(FakeServiceBackend::failure(500));
    EXPECT_EQ(await(notes.createNote()), std::nullopt);
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to create note"));
    EXPECT_EQ(idsOf(AppState::shared().notes()), QList<QString>{QStringLiteral("old")});
}

// A field passed as nullopt is left out of the body, so all nullopt sends "{}". An empty QString
// or false is still sent. The id is percent-encoded in the path, so "a/b" becomes "a%2Fb".
TEST_F(NoteServiceTest, UpdateSendsOnlyTheGivenFields) {
    backend.server.respond(FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}));
    const QList<NoteItem> before{note(QStringLiteral("n1"))};
    AppState::shared().setNotes(before);

    EXPECT_TRUE(await(notes.updateNote(QStringLiteral("n1"), std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt)));
    EXPECT_TRUE(await(notes.updateNote(QStringLiteral("n1"), QStringLiteral("T"), QString(), false,
                                       std::nullopt)));
    EXPECT_TRUE(await(notes.updateNote(QStringLiteral("a/b"), std::nullopt, std::nullopt, true,
                                       QStringLiteral("blue"))));

    EXPECT_EQ(backend.targets(),
              (QList<QByteArray>{"PUT /notes/n1", "PUT /notes/n1", "PUT /notes/a%2Fb"}));
    EXPECT_EQ(backend.server.requests()[0].body, "{}");
    EXPECT_EQ(backend.jsonBody(1), (QJsonObject{{QStringLiteral("title"), QStringLiteral("T")},
                                                {QStringLiteral("content"), QString()},
                                                {QStringLiteral("pinned"), false}}));
    EXPECT_EQ(backend.jsonBody(2),
              (QJsonObject{{QStringLiteral("pinned"), true},
                           {QStringLiteral("color"), QStringLiteral("blue")}}));
    // The caller patches the list, not the service.
    EXPECT_EQ(AppState::shared().notes(), before);
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

// A save counts when the data has an "updated" key, whatever its value, or when there is no data
// at all. Data without that key, or an HTTP failure, counts as a failed save and sets the status.
TEST_F(NoteServiceTest, SaveAnswers) {
    struct Row {
        const char* what;
        ScriptedResponse answer;
        bool saved;
    };
    const Row rows[] = {
        {"confirmed", FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), false}}),
         true},
        {"no data at all", FakeServiceBackend::ok(), true},
        {"data without updated", FakeServiceBackend::ok(QJsonObject{{QStringLiteral("ok"), true}}),
         false},
        {"not found", FakeServiceBackend::failure(404), false},
    };
    for (const Row& row : rows) {
        AppState::shared().setStatusMessage(std::nullopt);
        backend.server.respond(row.answer);
        EXPECT_EQ(await(notes.updateNote(QStringLiteral("n"), QStringLiteral("t"), std::nullopt,
                                         std::nullopt, std::nullopt)),
                  row.saved)
            << row.what;
        EXPECT_EQ(statusMessage(), row.saved ? QString() : QStringLiteral("Failed to save note"))
            << row.what;
    }
}

TEST_F(NoteServiceTest, DeleteRemovesEveryNoteWithTheIdOrNothingOnFailure) {
    const QList<NoteItem> before{note(QStringLiteral("a")), note(QStringLiteral("b")),
                                 note(QStringLiteral("a"), QStringLiteral("dup"))};
    AppState::shared().setNotes(before);
    backend.server.respond(FakeServiceBackend::ok());
    // Every note with id "a" is removed, including the duplicate titled "dup".
    await(notes.deleteNote(QStringLiteral("a")));
    EXPECT_EQ(idsOf(AppState::shared().notes()), QList<QString>{QStringLiteral("b")});
    EXPECT_EQ(backend.targets(), QList<QByteArray>{"DELETE /notes/a"});

    AppState::shared().setNotes(before);
    // A 204 with an empty body counts as a failure here, so the list is left exactly as before.
    backend.server.respond({204, {}});
    await(notes.deleteNote(QStringLiteral("a")));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to delete note"));
    EXPECT_EQ(AppState::shared().notes(), before);
}

}  // namespace
