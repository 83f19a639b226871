/*
 * Tests TemplateService against a FakeServiceBackend. Each test scripts the backend's answer,
 * awaits a service call, then checks the request targets and JSON bodies that were sent. It also
 * checks the snippet list kept in AppState::shared() and the status message set there. Because the
 * service and AppState are shared singletons, tests seed the list themselves and compare whole
 * lists to show what a call changed. snippet() builds a local record with fixed fields, and
 * snippetJson() builds the wire form the backend returns.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/AppState.h"
#include "support/Await.h"
#include "support/FakeServiceBackend.h"
#include "templates/TemplateService.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;
using testing_support::idsOf;
using testing_support::ScriptedResponse;

SnippetItem snippet(const QString& id) {
    SnippetItem item;
    item.id = id;
    item.shortcut = QStringLiteral("k.") + id;
    item.title = QStringLiteral("t");
    item.content = QStringLiteral("c");
    item.usageCount = 2;
    item.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    item.updatedAt = item.createdAt;
    return item;
}

QJsonObject snippetJson(const QString& id) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("shortcut"), QStringLiteral("hello.world")},
            {QStringLiteral("title"), QStringLiteral("Hello")},
            {QStringLiteral("content"), QStringLiteral("console.log(1)")},
            {QStringLiteral("usageCount"), 3},
            {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")},
            {QStringLiteral("updatedAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
}

class TemplateServiceTest : public testing::Test {
protected:
    // An unset message reads as an empty string, so expecting QString() covers both no message and
    // an empty one.
    QString statusMessage() const { return AppState::shared().statusMessage().value_or(QString()); }

    FakeServiceBackend backend;
    TemplateService& templates = TemplateService::shared();
};

TEST_F(TemplateServiceTest, ListingPathsAndAnswers) {
    // The backend lists s2 before s1; the check shows the order is kept as received.
    backend.server.respond(FakeServiceBackend::ok(
        QJsonArray{snippetJson(QStringLiteral("s2")), snippetJson(QStringLiteral("s1"))}));
    await(templates.loadSnippets());
    EXPECT_EQ(idsOf(AppState::shared().snippets()),
              (QList<QString>{QStringLiteral("s2"), QStringLiteral("s1")}));
    // snippetJson has no category, which parses to nullopt rather than an empty string.
    EXPECT_EQ(AppState::shared().snippets()[0].category, std::nullopt);
    // An empty search sends no search parameter, the same as no argument; spaces, '&' and '=' are
    // percent-encoded so they stay inside the value.
    await(templates.loadSnippets(QString()));
    await(templates.loadSnippets(QStringLiteral("a b")));
    await(templates.loadSnippets(QStringLiteral("x&y=1")));
    EXPECT_EQ(backend.targets(),
              (QList<QByteArray>{"GET /templates?pageSize=50", "GET /templates?pageSize=50",
                                 "GET /templates?pageSize=50&search=a%20b",
                                 "GET /templates?pageSize=50&search=x%26y%3D1"}));

    // A success without data replaces the list with an empty one.
    backend.server.respond(FakeServiceBackend::ok());
    await(templates.loadSnippets());
    EXPECT_TRUE(AppState::shared().snippets().isEmpty());

    AppState::shared().setSnippets({snippet(QStringLiteral("kept"))});
    // A body that is not JSON keeps the existing list and sets the failure message.
    backend.server.respond({200, "not json"});
    await(templates.loadSnippets());
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to load templates"));
    EXPECT_EQ(idsOf(AppState::shared().snippets()), QList<QString>{QStringLiteral("kept")});
}

TEST_F(TemplateServiceTest, CreateSendsCategoryOnlyWhenGivenAndPutsTheNewTemplateFirst) {
    AppState::shared().setSnippets({snippet(QStringLiteral("old"))});
    // The answer carries only id, shortcut and createdAt; the expected record takes title and
    // content from what was sent, usageCount 0 and updatedAt equal to createdAt.
    backend.server.respond(FakeServiceBackend::ok(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("new")},
                    {QStringLiteral("shortcut"), QStringLiteral("as.stored")},
                    {QStringLiteral("createdAt"), QStringLiteral("2024-06-01T08:00:00Z")}},
        201));
    const auto created =
        await(templates.createSnippet(QStringLiteral("as.sent"), QStringLiteral("Title"),
                                      QStringLiteral("code\n"), std::nullopt));
    // The second create passes an empty category rather than nullopt, so a category field is sent,
    // holding an empty string.
    await(templates.createSnippet(QStringLiteral("k"), QStringLiteral("T"), QStringLiteral("c"),
                                  QString()));

    EXPECT_EQ(backend.targets(), (QList<QByteArray>{"POST /templates", "POST /templates"}));
    // A nullopt category leaves the field out of the body entirely.
    EXPECT_EQ(backend.jsonBody(0),
              (QJsonObject{{QStringLiteral("shortcut"), QStringLiteral("as.sent")},
                           {QStringLiteral("title"), QStringLiteral("Title")},
                           {QStringLiteral("content"), QStringLiteral("code\n")}}));
    EXPECT_EQ(backend.jsonBody(1).value(QStringLiteral("category")), QJsonValue(QString()));
    ASSERT_TRUE(created.has_value());
    SnippetItem expected;
    expected.id = QStringLiteral("new");
    expected.shortcut = QStringLiteral("as.stored");
    expected.title = QStringLiteral("Title");
    expected.content = QStringLiteral("code\n");
    expected.usageCount = 0;
    expected.createdAt = QStringLiteral("2024-06-01T08:00:00Z");
    expected.updatedAt = expected.createdAt;
    EXPECT_EQ(*created, expected);
    // Both creates got the same scripted answer, so two records with id "new" are placed before
    // "old", newest first.
    EXPECT_EQ(
        idsOf(AppState::shared().snippets()),
        (QList<QString>{QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("old")}));
    // The front record is the second create's, whose empty category is kept as an empty string,
    // not nullopt.
    EXPECT_EQ(AppState::shared().snippets()[0].category, QString());
}

TEST_F(TemplateServiceTest, CreateWithoutDataOrFailingAddsNothing) {
    AppState::shared().setSnippets({snippet(QStringLiteral("old"))});
    // A 201 with no data yields nullopt without setting any status message, and nothing is added.
    backend.server.respond(FakeServiceBackend::ok(QJsonValue::Undefined, 201));
    EXPECT_EQ(await(templates.createSnippet(QStringLiteral("k"), QStringLiteral("t"),
                                            QStringLiteral("c"), std::nullopt)),
              std::nullopt);
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
    // A 400 yields nullopt and sets the failure message, leaving the list as seeded.
    backend.server.respond(FakeServiceBackend::failure(400));
    EXPECT_EQ(await(templates.createSnippet(QStringLiteral("k"), QStringLiteral("t"),
                                            QStringLiteral("c"), std::nullopt)),
              std::nullopt);
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to create template"));
    EXPECT_EQ(idsOf(AppState::shared().snippets()), QList<QString>{QStringLiteral("old")});
}

TEST_F(TemplateServiceTest, UpdateSendsOnlyTheGivenFieldsAndReportsTheOutcome) {
    struct Row {
        const char* what;
        ScriptedResponse answer;
        bool accepted;
    };
    // Both a confirmed update and a success without data count as accepted; an "updated" that is
    // not a boolean, or a 500, does not.
    const Row rows[] = {
        {"confirmed", FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}}), true},
        {"no data", FakeServiceBackend::ok(), true},
        {"updated not a boolean",
         FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), 1}}), false},
        {"server error", FakeServiceBackend::failure(500), false},
    };
    const QList<SnippetItem> before{snippet(QStringLiteral("s"))};
    for (const Row& row : rows) {
        // Each row starts from the same list, no message and no recorded requests, so rows cannot
        // see each other's effects.
        AppState::shared().setSnippets(before);
        AppState::shared().setStatusMessage(std::nullopt);
        backend.server.clearRequests();
        backend.server.respond(row.answer);
        // Only the title is given, so it is the only body field; the id's space is percent-encoded
        // in the path.
        EXPECT_EQ(await(templates.updateSnippet(QStringLiteral("s 1"), std::nullopt,
                                                QStringLiteral("Only title"), std::nullopt,
                                                std::nullopt)),
                  row.accepted)
            << row.what;
        EXPECT_EQ(backend.targets(), QList<QByteArray>{"PUT /templates/s%201"});
        EXPECT_EQ(backend.jsonBody(0),
                  (QJsonObject{{QStringLiteral("title"), QStringLiteral("Only title")}}));
        EXPECT_EQ(statusMessage(),
                  row.accepted ? QString() : QStringLiteral("Failed to save template"))
            << row.what;
        // Updating leaves the local list unchanged whether or not it was accepted.
        EXPECT_EQ(AppState::shared().snippets(), before) << row.what;
    }
}

TEST_F(TemplateServiceTest, DeleteRemovesEveryTemplateWithTheIdOrNothingOnFailure) {
    // The id "a" appears twice on purpose, to show that deletion removes every match.
    const QList<SnippetItem> before{snippet(QStringLiteral("a")), snippet(QStringLiteral("b")),
                                    snippet(QStringLiteral("a"))};
    AppState::shared().setSnippets(before);
    backend.server.respond(FakeServiceBackend::ok());
    await(templates.deleteSnippet(QStringLiteral("a")));
    EXPECT_EQ(idsOf(AppState::shared().snippets()), QList<QString>{QStringLiteral("b")});
    await(templates.deleteSnippet(QStringLiteral("absent")));  // still asked; list as it was
    EXPECT_EQ(idsOf(AppState::shared().snippets()), QList<QString>{QStringLiteral("b")});
    EXPECT_EQ(backend.targets(),
              (QList<QByteArray>{"DELETE /templates/a", "DELETE /templates/absent"}));

    AppState::shared().setSnippets(before);
    // A 204 with no body counts as a failure: the message is set and the list stays as it was.
    backend.server.respond({204, {}});
    await(templates.deleteSnippet(QStringLiteral("a")));
    EXPECT_EQ(statusMessage(), QStringLiteral("Failed to delete template"));
    EXPECT_EQ(AppState::shared().snippets(), before);
}

TEST_F(TemplateServiceTest, ExpandReturnsTheContentAndNeverReports) {
    backend.server.respond(FakeServiceBackend::ok(
        QJsonObject{{QStringLiteral("content"), QStringLiteral("expanded")}}));
    // A shortcut with dots goes into the path unchanged, while '/', space and '?' are encoded so
    // the shortcut stays one path segment.
    EXPECT_EQ(await(templates.expandSnippet(QStringLiteral("hello.world"))),
              QStringLiteral("expanded"));
    EXPECT_EQ(await(templates.expandSnippet(QStringLiteral("a/b c?"))), QStringLiteral("expanded"));
    EXPECT_EQ(backend.targets(), (QList<QByteArray>{"GET /templates/expand/hello.world",
                                                    "GET /templates/expand/a%2Fb%20c%3F"}));

    // A success without content and a 404 both give nullopt, and neither sets a status message.
    backend.server.respond(FakeServiceBackend::ok());
    EXPECT_EQ(await(templates.expandSnippet(QStringLiteral("k"))), std::nullopt);
    backend.server.respond(FakeServiceBackend::failure(404));
    EXPECT_EQ(await(templates.expandSnippet(QStringLiteral("k"))), std::nullopt);
    EXPECT_EQ(AppState::shared().statusMessage(), std::nullopt);
}

}  // namespace
