/*
 * Standalone program that renders the files, notes, templates and shares pages into PNG files for
 * two theme looks, each with and without data. A FakeServiceBackend handler answers every request
 * with a fixed listing chosen by path, or with an empty array when the filled flag is off or the
 * path is not one of the four; the loop sets that flag before each round of renders. render builds
 * a fresh page inside a themed frame, lets it run for a fixed time, optionally clicks a named
 * button, and grabs the window. Images go to the directory named by the first argument, or
 * "screenshots".
 */
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "account/AccountApiSession.h"
#include "core/AppState.h"
#include "files/FileService.h"
#include "files/FilesTabView.h"
#include "notes/NotesTabView.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "shares/SharesTabView.h"
#include "support/Await.h"
#include "support/FakePasteboard.h"
#include "support/FakeServiceBackend.h"
#include "templates/TemplatesTabView.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeStyle.h"

namespace {

using testing_support::FakeServiceBackend;
using testing_support::RecordedRequest;

// Inserts the fields in order; a repeated key keeps its last value, since QJsonObject::insert
// replaces an existing entry.
QJsonObject object(std::initializer_list<std::pair<QString, QJsonValue>> fields) {
    QJsonObject json;
    for (const auto& [key, value] : fields) {
        json.insert(key, value);
    }
    return json;
}

const QString kWhen = QStringLiteral("2024-05-01T10:00:00Z");

// Folders carry a "name" and no size, files a "filename" and "sizeBytes". Sizes run from 812 bytes
// to 734,003,200 bytes (exactly 700 MiB); 2,457,600 bytes is 2400 KiB and 14,336 bytes is 14 KiB.
// The last entry has no size at all, and one file name is far longer than the rest.
QJsonArray files() {
    QJsonArray list;
    for (const QString& name : {QStringLiteral("Invoices"), QStringLiteral("Design reviews 2024"),
                                QStringLiteral("Photos")}) {
        list.append(object({{QStringLiteral("id"), name},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("createdAt"), kWhen}}));
    }
    const std::pair<const char*, qint64> sized[] = {
        {"quarterly-report-final-v3.pdf", 2'457'600},
        {"notes.txt", 812},
        {"holiday.mov", 734'003'200},
        {"logo.svg", 14'336},
        {"a-very-long-file-name-that-goes-on-and-on-and-on.tar.gz", 90'000}};
    for (const auto& [name, size] : sized) {
        list.append(object({{QStringLiteral("id"), QString::fromLatin1(name)},
                            {QStringLiteral("filename"), QString::fromLatin1(name)},
                            {QStringLiteral("sizeBytes"), size},
                            {QStringLiteral("createdAt"), kWhen}}));
    }
    list.append(object({{QStringLiteral("id"), QStringLiteral("nosize")},
                        {QStringLiteral("filename"), QStringLiteral("unknown-size.bin")},
                        {QStringLiteral("createdAt"), kWhen}}));
    return list;
}

QJsonArray notes() {
    QJsonArray list;
    // Covers pinned and unpinned notes, a note with an empty title and one with empty content.
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"Shopping list", "Milk, eggs, bread\nCoffee beans", true},
        {"Meeting with design", "Agree on the new colour palette and the icon set.", false},
        {"", "A note without a title", false},
        {"Ideas", "", true},
        {"Travel", "Book trains to Lyon; check the museum opening hours.", false}};
    int id = 0;
    for (const auto& [title, content, pinned] : rows) {
        // Pre-increment numbers the notes 1 to 5.
        list.append(object({{QStringLiteral("id"), QString::number(++id)},
                            {QStringLiteral("title"), QString::fromUtf8(title)},
                            {QStringLiteral("content"), QString::fromUtf8(content)},
                            {QStringLiteral("pinned"), pinned},
                            {QStringLiteral("createdAt"), kWhen},
                            {QStringLiteral("updatedAt"), kWhen}}));
    }
    return list;
}

QJsonArray templates() {
    QJsonArray list;
    const std::tuple<const char*, const char*, const char*, const char*, int> rows[] = {
        {"hello.world", "Hello world", "javascript", "console.log('Hello, world!');\n", 3},
        {"fetch.json", "Fetch JSON with error handling", "typescript",
         "async function getJson(url: string) {\n  const response = await fetch(url);\n  if "
         "(!response.ok) throw new Error(response.statusText);\n  return response.json();\n}\n",
         12},
        {"py.main", "Python entry point", "python",
         "import sys\n\n\ndef main() -> int:\n    return 0\n\n\nif __name__ == '__main__':\n    "
         "sys.exit(main())\n",
         0},
        {"sig", "E-mail signature", "", "Best regards,\nAlex", 41}};
    int id = 0;
    for (const auto& [key, title, category, content, usage] : rows) {
        QJsonObject json = object({{QStringLiteral("id"), QString::number(++id)},
                                   {QStringLiteral("shortcut"), QString::fromUtf8(key)},
                                   {QStringLiteral("title"), QString::fromUtf8(title)},
                                   {QStringLiteral("content"), QString::fromUtf8(content)},
                                   {QStringLiteral("usageCount"), usage},
                                   {QStringLiteral("createdAt"), kWhen},
                                   {QStringLiteral("updatedAt"), kWhen}});
        // The first character is nul only for the empty string literal, so the template with ""
        // has no "category" key at all.
        if (*category) {
            json.insert(QStringLiteral("category"), QString::fromUtf8(category));
        }
        list.append(json);
    }
    return list;
}

QJsonArray shares() {
    QJsonArray list;
    // Each row is slug, active flag, expiry, download limit and download count; an empty expiry
    // omits expiresAt and a limit of -1 omits maxDownloads. One share has reached its limit (5 of
    // 5), one is paused, one expiry is long past and one lies far ahead.
    const std::tuple<const char*, bool, const char*, int, int> rows[] = {
        {"k3Jd9a", true, "", -1, 1},
        {"summer-photos", true, "", 10, 4},
        {"old-invoice", true, "2020-01-01T00:00:00Z", -1, 2},
        {"paused", false, "", -1, 0},
        {"limited", true, "", 5, 5},
        {"report-q2", true, "2099-01-01T00:00:00Z", -1, 27}};
    int id = 0;
    for (const auto& [slug, active, expires, max, count] : rows) {
        QJsonObject json = object({{QStringLiteral("id"), QString::number(++id)},
                                   {QStringLiteral("slug"), QString::fromUtf8(slug)},
                                   {QStringLiteral("hasPassword"), false},
                                   {QStringLiteral("isActive"), active},
                                   {QStringLiteral("downloadCount"), count},
                                   {QStringLiteral("createdAt"), kWhen},
                                   {QStringLiteral("updatedAt"), kWhen}});
        if (*expires) {
            json.insert(QStringLiteral("expiresAt"), QString::fromUtf8(expires));
        }
        if (max >= 0) {
            json.insert(QStringLiteral("maxDownloads"), max);
        }
        list.append(json);
    }
    return list;
}

template <typename Page>
void render(const QString& path, const char* clickAfterwards = nullptr) {
    // Inside a themed frame, as the main window holds its pages.
    QWidget window;
    ThemeStyle::applyThemed(&window);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // addWidget reparents the page to the window, so it is deleted with the window when render
    // returns.
    layout->addWidget(new Page);
    window.resize(980, 700);
    window.show();
    // The predicate is never true, so this just runs the event loop for 600 ms, giving the page
    // time to fetch its listing and lay itself out.
    testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(600));
    if (clickAfterwards) {
        // The name must match a button's objectName inside the page; the result is clicked without
        // a check.
        window.findChild<QAbstractButton*>(QString::fromLatin1(clickAfterwards))->click();
        testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    // grab paints the window into a pixmap, and save picks the PNG format from the file suffix.
    window.grab().save(path);
}

}  // namespace

int main(int argc, char** argv) {
    // Renders offscreen unless the caller chose a Qt platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir profile;
    // Points the config directory at a temporary folder, set before the application is created, so
    // settings the pages write land there and are removed at exit.
    qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
    QApplication app(argc, argv);
    AccountApiSession::install();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    QIcon::setThemeName(QStringLiteral("breeze"));
    // A fake pasteboard keeps the pages away from the real clipboard.
    Platform::install<Pasteboard>(std::make_shared<FakePasteboard>());

    FakeServiceBackend backend;
    bool filled = true;
    // The handler holds filled by reference, so each change in the loop below applies to every
    // request made after it.
    backend.server.setHandler([&filled](const RecordedRequest& request) {
        const QString path = request.path();
        QJsonArray data;
        if (filled && path == QLatin1String("/files")) {
            data = files();
        } else if (filled && path == QLatin1String("/notes")) {
            data = notes();
        } else if (filled && path == QLatin1String("/templates")) {
            data = templates();
        } else if (filled && path == QLatin1String("/shares")) {
            data = shares();
        }
        // Every request, including one for an unknown path, gets a successful answer; the data
        // array is empty unless a listing was chosen.
        return FakeServiceBackend::ok(data);
    });

    // Two looks: the first dark, the second light.
    const std::pair<ThemeName, bool> looks[] = {{ThemeName::monokai, true},
                                                {ThemeName::squirrelsong, false}};
    for (const auto& [theme, dark] : looks) {
        ThemeManager::shared().setTheme(theme);
        ThemeManager::shared().setDarkMode(dark);
        for (const bool withData : {true, false}) {
            filled = withData;
            // With a theme whose raw value is X, dark mode and no data, the suffix is
            // "-X-dark-empty.png"; with data the "-empty" part is left out. Two looks, two data
            // states and five renders give 20 images.
            const QString suffix = QStringLiteral("-%1-%2%3.png")
                                       .arg(Themes::rawValue(theme),
                                            dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                            withData ? QString() : QStringLiteral("-empty"));
            render<FilesTabView>(out + QStringLiteral("/files") + suffix);
            render<FilesTabView>(out + QStringLiteral("/files-grid") + suffix,
                                 "filesViewThumbnails");
            render<NotesTabView>(out + QStringLiteral("/notes") + suffix);
            render<TemplatesTabView>(out + QStringLiteral("/templates") + suffix);
            render<SharesTabView>(out + QStringLiteral("/shares") + suffix);
        }
    }
    return 0;
}
