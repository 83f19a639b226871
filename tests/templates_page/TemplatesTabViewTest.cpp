/*
 * Drives a real TemplatesTabView against a scripted FakeServiceBackend and checks both the HTTP
 * requests it sends and what its widgets and AppState show afterwards. The fixture gives each test
 * its own FakePasteboard, serves the template list and shows the page, then waits for the first
 * load to reach AppState. Helpers find child widgets by object name and click row actions at
 * points reported by the list's RowActionDelegate. Each test registers the routes it needs before
 * the click that sends the request. Request indices count from the initial list load at index 0.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "core/AppState.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/FakeServiceBackend.h"
#include "support/QtPrinters.h"
#include "templates/CodeEditorLike.h"
#include "templates/TemplatesTabView.h"
#include "ui/RowActionDelegate.h"

namespace {

using testing_support::FakeServiceBackend;
using testing_support::ScriptedResponse;
using testing_support::waitUntil;

// Builds one server-side template whose fields are all derived from the id, e.g. "a" gives
// shortcut "key.a", title "Title a" and content "code of a". The copy test relies on this when it
// expects the URL "expand/key.a" and the clipboard text "code of a".
QJsonObject templateJson(const QString& id, std::optional<QString> category = std::nullopt,
                         int usage = 2) {
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("shortcut"), QStringLiteral("key.") + id},
                     {QStringLiteral("title"), QStringLiteral("Title ") + id},
                     {QStringLiteral("content"), QStringLiteral("code of ") + id},
                     {QStringLiteral("usageCount"), usage},
                     {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")},
                     {QStringLiteral("updatedAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
    // The "category" key is left out entirely rather than set empty, which is the case
    // NoCategorySelectsNoLanguageAndSendsNone depends on.
    if (category) {
        json.insert(QStringLiteral("category"), *category);
    }
    return json;
}

// A success body with no template fields in it, so any title the page shows after an update must
// come from its own draft rather than from this reply.
const ScriptedResponse kUpdated =
    FakeServiceBackend::ok(QJsonObject{{QStringLiteral("updated"), true}});

class TemplatesPageTest : public testing::Test {
protected:
    // Each fixture installs its own pasteboard, so the copy test can read pasteboard->content
    // without seeing another test's clipboard.
    TemplatesPageTest() { Platform::install<Pasteboard>(pasteboard); }

    // The route is registered by path alone; the recorded targets later carry "?pageSize=50" and a
    // search term, and are still answered by this route.
    void serveList(const QJsonArray& templates) {
        backend.server.route("GET", QStringLiteral("/templates"),
                             FakeServiceBackend::ok(templates));
    }

    // Showing the page starts the first load. With an empty array the snippet-count wait holds at
    // once, so in that case only the request count guards it. The final processEvents lets the
    // view lay out the new rows before clickAction asks for their geometry.
    void open(const QJsonArray& templates) {
        serveList(templates);
        page.resize(900, 760);
        page.show();
        // An ASSERT inside a void helper only returns from the helper, so a test continues even
        // after a failed open.
        ASSERT_TRUE(waitUntil([this] { return requests() == 1; }));
        ASSERT_TRUE(
            waitUntil([&] { return AppState::shared().snippets().size() == templates.size(); }));
        QCoreApplication::processEvents();
    }

    // Counts every request the fake server has received, including the initial list load, which is
    // why the tests wait for totals such as 2 or 3.
    qsizetype requests() const { return backend.server.requests().size(); }
    // Maps "no status message" to an empty string, so tests can compare it straight against text.
    QString status() const { return AppState::shared().statusMessage().value_or(QString()); }

    // Returns null when no child has that object name; accessors such as heading() dereference the
    // result without checking it.
    template <typename T>
    T* find(const char* name) {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* key() { return find<QLineEdit>("templatesKeyField"); }
    QLineEdit* title() { return find<QLineEdit>("templatesTitleField"); }
    CodeEditorLike* code() { return find<CodeEditorLike>("templatesCodeEditor"); }
    QComboBox* language() { return find<QComboBox>("templatesLanguageMenu"); }
    QPushButton* saveButton() { return find<QPushButton>("templatesSaveButton"); }
    QLabel* formError() { return find<QLabel>("templatesFormError"); }
    QString heading() { return find<QLabel>("templatesHeading")->text(); }
    QListView* list() { return find<QListView>("templatesListView"); }

    // Asks the delegate where the named action sits on that row and clicks the viewport there, so
    // the click takes the same path a user's click would. A null (0,0) point means the delegate
    // placed no such action on the row.
    void clickAction(int row, const QString& action) {
        auto* delegate = qobject_cast<RowActionDelegate*>(list()->itemDelegate());
        const QPoint at = delegate->actionCenter(list()->model()->index(row, 0), action);
        ASSERT_FALSE(at.isNull());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    }

    // Key and title carry surrounding spaces and a newline, and the code has leading spaces and a
    // trailing newline. Tests use this to tell trimmed fields from fields sent as typed.
    void fillDraft() {
        key()->setText(QStringLiteral("  hello.world "));
        title()->setText(QStringLiteral(" Greeting\n"));
        code()->setText(QStringLiteral("  console.log('hi')\n"));
    }

    FakeServiceBackend backend;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // Members are destroyed in reverse order, so the page goes before the pasteboard and the
    // backend it may still hold on to.
    TemplatesTabView page;
};

// On an empty list the form starts as "New Template" with javascript selected. Create then posts
// the trimmed key and title, the code unchanged and the menu's language as category, reloads the
// list and clears the draft.
TEST_F(TemplatesPageTest, CreatingSendsTrimmedKeyAndTitleAndTheCodeAsTyped) {
    open({});
    EXPECT_EQ(find<QLabel>("templatesEmptyLabel")->text(), QStringLiteral("No templates yet"));
    EXPECT_EQ(heading(), QStringLiteral("New Template"));
    EXPECT_EQ(language()->currentText(), QStringLiteral("javascript"));
    // A 201 reply with only a few fields; the page reloads the list afterwards rather than
    // inserting this body, as the GET at index 2 shows.
    backend.server.route(
        "POST", QStringLiteral("/templates"),
        FakeServiceBackend::ok(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")},
                        {QStringLiteral("shortcut"), QStringLiteral("hello.world")},
                        {QStringLiteral("createdAt"), QStringLiteral("2024-06-01T00:00:00Z")}},
            201));
    fillDraft();
    ASSERT_TRUE(saveButton()->isEnabled());
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Create"));
    saveButton()->click();
    // Three requests: 0 is the initial load, 1 is the POST and 2 is the reload.
    ASSERT_TRUE(waitUntil([this] { return requests() == 3; }));
    EXPECT_EQ(backend.targets()[1], "POST /templates");
    EXPECT_EQ(backend.jsonBody(1),
              (QJsonObject{{QStringLiteral("shortcut"), QStringLiteral("hello.world")},
                           {QStringLiteral("title"), QStringLiteral("Greeting")},
                           {QStringLiteral("content"), QStringLiteral("  console.log('hi')\n")},
                           {QStringLiteral("category"), QStringLiteral("javascript")}}));
    EXPECT_EQ(backend.targets()[2], "GET /templates?pageSize=50");
    // Clearing the form is awaited because it may follow the reload rather than the click.
    ASSERT_TRUE(waitUntil([this] { return key()->text().isEmpty(); }));
    EXPECT_TRUE(code()->text().isEmpty());
    EXPECT_FALSE(formError()->isVisibleTo(&page));
}

// Runs create mode first, then edit mode on the same page. Both POST and PUT answer 500, so
// whichever one the page sends fails. Each time the error line names the mode, the draft stays
// exactly as typed, and the button returns to its mode's label.
TEST_F(TemplatesPageTest, FailedSavesKeepTheDraftWithTheErrorLine) {
    struct Row {
        bool editing;
        QString expected;
    };
    for (const Row& row : {Row{false, QStringLiteral("Failed to create template")},
                           Row{true, QStringLiteral("Failed to save template")}}) {
        SCOPED_TRACE(row.expected.toStdString());
        AppState::shared().setStatusMessage(std::nullopt);
        backend.server.route("POST", QStringLiteral("/templates"),
                             FakeServiceBackend::failure(500));
        backend.server.route("PUT", QStringLiteral("/templates/a"),
                             FakeServiceBackend::failure(500));
        // Only the first pass opens the page. The second reuses the shown page, and its edit click
        // loads row "a" into the form before fillDraft overwrites it.
        if (!page.isVisible()) {
            open({templateJson(QStringLiteral("a"))});
        }
        if (row.editing) {
            clickAction(0, QStringLiteral("edit"));
            ASSERT_EQ(heading(), QStringLiteral("Edit Template"));
        }
        fillDraft();
        saveButton()->click();
        ASSERT_TRUE(waitUntil([this] { return formError()->isVisibleTo(&page); }));
        EXPECT_EQ(formError()->text(), row.expected);
        // The untrimmed text shows that the failure left the user's input untouched, rather than
        // refilling the form with the trimmed values that were sent.
        EXPECT_EQ(key()->text(), QStringLiteral("  hello.world "));
        EXPECT_EQ(code()->text(), QStringLiteral("  console.log('hi')\n"));
        ASSERT_TRUE(waitUntil([this] { return saveButton()->isEnabled(); }));
        EXPECT_EQ(saveButton()->text(),
                  row.editing ? QStringLiteral("Update") : QStringLiteral("Create"));
    }
}

// Row "a" has category python and usage 7. Saving sends a PUT with the trimmed title and updates
// row 0 in AppState locally. Usage, category and creation time are kept from the listed row,
// updatedAt changes, and the editor stays in edit mode.
TEST_F(TemplatesPageTest, UpdatePatchesTheRowInPlace) {
    open({templateJson(QStringLiteral("a"), QStringLiteral("python"), 7),
          templateJson(QStringLiteral("b"))});
    backend.server.route("PUT", QStringLiteral("/templates/a"), kUpdated);
    clickAction(0, QStringLiteral("edit"));
    EXPECT_EQ(language()->currentText(), QStringLiteral("python"));
    title()->setText(QStringLiteral("New title "));
    saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return status() == QLatin1String("Template saved"); }));
    EXPECT_EQ(backend.targets()[1], "PUT /templates/a");
    EXPECT_EQ(backend.jsonBody(1).value(QStringLiteral("title")), QStringLiteral("New title"));
    EXPECT_EQ(requests(), 2);  // no reload
    const SnippetItem patched = AppState::shared().snippets()[0];
    EXPECT_EQ(patched.title, QStringLiteral("New title"));
    EXPECT_EQ(patched.usageCount, 7);
    EXPECT_EQ(patched.category, QStringLiteral("python"));
    EXPECT_EQ(patched.createdAt, QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_NE(patched.updatedAt, QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_EQ(heading(), QStringLiteral("Edit Template"));
}

// A template without a category leaves the language menu with no selection (index -1) rather than
// the javascript default, and the PUT body then leaves out "category".
TEST_F(TemplatesPageTest, NoCategorySelectsNoLanguageAndSendsNone) {
    open({templateJson(QStringLiteral("a"))});
    backend.server.route("PUT", QStringLiteral("/templates/a"), kUpdated);
    clickAction(0, QStringLiteral("edit"));
    EXPECT_EQ(language()->currentIndex(), -1);
    saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return requests() == 2; }));
    EXPECT_FALSE(backend.jsonBody(1).contains(QStringLiteral("category")));
}

// Save stays disabled while any field is blank, and code made only of a space, a newline and a tab
// counts as blank. A 500 reply delayed by 300 ms keeps the request open long enough to see the
// "Saving..." state, and the Create label returns after the failure.
TEST_F(TemplatesPageTest, BlankFieldsDisableSavingAndSavingShowsProgress) {
    open({});
    EXPECT_FALSE(saveButton()->isEnabled());
    fillDraft();
    code()->setText(QStringLiteral(" \n\t"));
    EXPECT_FALSE(saveButton()->isEnabled());
    code()->setText(QStringLiteral("x"));
    EXPECT_TRUE(saveButton()->isEnabled());

    ScriptedResponse slow = FakeServiceBackend::failure(500);
    slow.delay = std::chrono::milliseconds(300);
    backend.server.route("POST", QStringLiteral("/templates"), slow);
    saveButton()->click();
    // Checked straight after the click with no wait, so the busy label must be set before the
    // request returns.
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Saving..."));
    EXPECT_FALSE(saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return saveButton()->isEnabled(); }));
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Create"));
}

// The content reaches the pasteboard and the status line at once. The use is then reported through
// GET expand/key.a, and even though that request fails with 500, the local usage count goes from 2
// to 3.
TEST_F(TemplatesPageTest, CopyPutsTheCodeOnTheClipboardAndCountsTheUse) {
    open({templateJson(QStringLiteral("a"), std::nullopt, 2)});
    backend.server.route("GET", QStringLiteral("/templates/expand/key.a"),
                         FakeServiceBackend::failure(500));
    clickAction(0, QStringLiteral("copy"));
    EXPECT_EQ(pasteboard->content.text, QStringLiteral("code of a"));
    EXPECT_EQ(status(), QStringLiteral("Copied /key.a to clipboard"));
    ASSERT_TRUE(waitUntil([] { return AppState::shared().snippets()[0].usageCount == 3; }));
    EXPECT_EQ(backend.targets()[1], "GET /templates/expand/key.a");
    // The failed expand request leaves the copy message in place instead of replacing it with an
    // error.
    EXPECT_EQ(status(), QStringLiteral("Copied /key.a to clipboard"));
}

// Deleting the template that is open in the editor resets the form to its new-template state, with
// javascript selected, once the DELETE succeeds and AppState is down to one snippet.
TEST_F(TemplatesPageTest, DeletingTheEditedTemplateClearsTheEditor) {
    open({templateJson(QStringLiteral("a")), templateJson(QStringLiteral("b"))});
    backend.server.route("DELETE", QStringLiteral("/templates/a"), FakeServiceBackend::ok());
    clickAction(0, QStringLiteral("edit"));
    ASSERT_EQ(key()->text(), QStringLiteral("key.a"));
    clickAction(0, QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([] { return AppState::shared().snippets().size() == 1; }));
    EXPECT_EQ(backend.targets()[1], "DELETE /templates/a");
    ASSERT_TRUE(waitUntil([this] { return key()->text().isEmpty(); }));
    EXPECT_EQ(heading(), QStringLiteral("New Template"));
    EXPECT_EQ(language()->currentText(), QStringLiteral("javascript"));
}

// Typing alone sends nothing; Return sends a reload carrying the search term. The "&" is
// percent-encoded as %26, so it cannot be read as a query separator.
TEST_F(TemplatesPageTest, SearchRunsOnReturnOnly) {
    open({templateJson(QStringLiteral("a"))});
    auto* search = find<QLineEdit>("templatesSearchField");
    QTest::keyClicks(search, QStringLiteral("he&llo"));
    // The 50 ms pause gives any request started by typing time to be recorded before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(requests(), 1);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return requests() == 2; }));
    EXPECT_EQ(backend.server.requests()[1].target, "/templates?pageSize=50&search=he%26llo");
}

}  // namespace
