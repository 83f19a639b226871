#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "CaptureFixture.h"
#include "core/Preferences.h"

namespace capture_testing {
namespace {

using namespace std::chrono_literals;

const QString kDatePattern = QStringLiteral(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})");

class CaptureUploadTest : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        acceptUploads();
        // The tool writes a PNG wherever it is told to (its last argument).
        launcher->behaviour = [this](const QStringList& arguments) {
            writeFile(arguments.last(), screenshot);
            return std::optional<int>(0);
        };
    }

    QString temporaryFileOfLastRun() const { return launcher->runs.last().last(); }

    QByteArray screenshot = pngBytes(7, 5);
};

TEST_F(CaptureUploadTest, NamesFollowTheNamingTable) {
    const QString before =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + kDatePattern + QLatin1Char('$'))
                    .match(CaptureUploader::dateString())
                    .hasMatch());
    EXPECT_TRUE(CaptureUploader::dateString().startsWith(before));

    const QRegularExpression temporary(QLatin1Char('^') +
                                       QRegularExpression::escape(QDir::tempPath()) +
                                       QStringLiteral("/quillnest_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{"
                                                      "4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(png|mp4)$"));
    EXPECT_TRUE(
        temporary.match(CaptureUploader::temporaryCapturePath(QStringLiteral("png"))).hasMatch());
    EXPECT_TRUE(
        temporary.match(CaptureUploader::temporaryCapturePath(QStringLiteral("mp4"))).hasMatch());
    EXPECT_NE(CaptureUploader::temporaryCapturePath(QStringLiteral("png")),
              CaptureUploader::temporaryCapturePath(QStringLiteral("png")));

    const std::pair<QString, QString> uploads[] = {
        {QStringLiteral("screenshot"), QStringLiteral("^screenshot_%1\\.png$")},
        {QStringLiteral("recording"), QStringLiteral("^recording_%1\\.mp4$")},
        {QStringLiteral("clip"), QStringLiteral("^clip_%1\\.png$")},
    };
    for (const auto& [type, pattern] : uploads) {
        EXPECT_TRUE(QRegularExpression(pattern.arg(kDatePattern))
                        .match(CaptureUploader::uploadFileName(type))
                        .hasMatch())
            << type.toStdString();
    }
}

TEST_F(CaptureUploadTest, FullScreenCaptureIsUploadedSharedListedAndItsFileRemoved) {
    AppState::shared().setRecentCaptures({captureItem(QStringLiteral("old"))});
    await(service.captureFullScreen());

    ASSERT_EQ(launcher->runs.size(), 1);
    const QStringList arguments = launcher->runs.first();
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0], QStringLiteral("-x"));
    EXPECT_TRUE(arguments[1].startsWith(QDir::tempPath() + QStringLiteral("/quillnest_")));
    EXPECT_TRUE(arguments[1].endsWith(QStringLiteral(".png")));

    ASSERT_EQ(backend.targets(), (QList<QByteArray>{"POST /captures/upload", "POST /shares"}));
    const auto parts = backend.formParts(0);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, QStringLiteral("file"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^screenshot_%1\\.png$").arg(kDatePattern))
                    .match(parts[0].filename)
                    .hasMatch())
        << parts[0].filename.toStdString();
    EXPECT_EQ(parts[0].contentType, "image/png");
    EXPECT_EQ(parts[0].data, screenshot);
    EXPECT_EQ(parts[1].name, QStringLiteral("captureType"));
    EXPECT_EQ(parts[1].data, "screenshot");
    EXPECT_EQ(backend.jsonBody(1),
              (QJsonObject{{QStringLiteral("captureId"), QStringLiteral("c1")}}));
    EXPECT_EQ(backend.server.requests()[1].header("Authorization"),
              "Bearer " + FakeServiceBackend::token);

    ASSERT_EQ(AppState::shared().recentCaptures().size(), 2);
    EXPECT_EQ(AppState::shared().recentCaptures()[0].id, QStringLiteral("c1"));
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
    EXPECT_FALSE(QFileInfo::exists(arguments[1]));
    // The screenshot is on the clipboard, not the share link.
    EXPECT_EQ(pasteboard->content.image.size(), QSize(7, 5));
    EXPECT_FALSE(pasteboard->content.text.has_value());
}

TEST_F(CaptureUploadTest, WindowCaptureAsksForOneWindowAndACancelledOneDoesNothing) {
    await(service.captureWindow());
    ASSERT_EQ(launcher->runs.size(), 1);
    EXPECT_EQ(launcher->runs[0].mid(0, 2),
              (QStringList{QStringLiteral("-w"), QStringLiteral("-o")}));
    EXPECT_EQ(launcher->runs[0].size(), 3);
    EXPECT_EQ(backend.targets().value(0), "POST /captures/upload");

    backend.server.clearRequests();
    AppState::shared().setStatusMessage(std::nullopt);
    for (const std::optional<int> exit : {std::optional<int>(1), std::optional<int>()}) {
        launcher->behaviour = [exit](const QStringList&) { return exit; };
        await(service.captureWindow());
    }
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_FALSE(AppState::shared().statusMessage().has_value());
}

struct AutoShareCase {
    const char* name;
    std::optional<QVariant> stored;
    bool shares;
};
void PrintTo(const AutoShareCase& c, std::ostream* out) {
    *out << c.name;
}

class AutoShareTest : public CaptureUploadTest,
                      public testing::WithParamInterface<AutoShareCase> {};

TEST_P(AutoShareTest, ShareLinkFollowsThePreference) {
    if (GetParam().stored) {
        Preferences::shared().setValue(Preferences::autoShareLinkKey, *GetParam().stored);
    }
    EXPECT_EQ(CaptureUploader::isAutoShareEnabled(), GetParam().shares);
    await(service.captureFullScreen());
    EXPECT_EQ(backend.targets().contains("POST /shares"), GetParam().shares);
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
}

INSTANTIATE_TEST_SUITE_P(Preference, AutoShareTest,
                         testing::Values(AutoShareCase{"absent", std::nullopt, true},
                                         AutoShareCase{"on", QVariant(true), true},
                                         AutoShareCase{"off", QVariant(false), false}),
                         CaseName());

TEST_F(CaptureUploadTest, AFailedShareLinkIsIgnored) {
    backend.server.route("POST", QStringLiteral("/shares"), FakeServiceBackend::failure(500));
    await(service.captureFullScreen());
    EXPECT_EQ(backend.targets().size(), 2);
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
    EXPECT_EQ(AppState::shared().recentCaptures().size(), 1);
}

struct UploadFailureCase {
    const char* name;
    ScriptedResponse answer;
    QString message;  // empty: none
    bool fileKept;
};
void PrintTo(const UploadFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class UploadOutcomeTest : public CaptureUploadTest,
                          public testing::WithParamInterface<UploadFailureCase> {};

TEST_P(UploadOutcomeTest, FailuresKeepTheFileAndAnAnswerWithoutDataRemovesIt) {
    backend.server.route("POST", QStringLiteral("/captures/upload"), GetParam().answer);
    AppState::shared().setRecentCaptures({captureItem(QStringLiteral("old"))});
    await(service.captureFullScreen());

    EXPECT_EQ(AppState::shared().statusMessage().value_or(QString()), GetParam().message);
    EXPECT_EQ(QFileInfo::exists(temporaryFileOfLastRun()), GetParam().fileKept);
    EXPECT_EQ(AppState::shared().recentCaptures().size(), 1);
    EXPECT_FALSE(backend.targets().contains("POST /shares"));
    QFile::remove(temporaryFileOfLastRun());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UploadOutcomeTest,
    testing::Values(
        UploadFailureCase{"server_error", FakeServiceBackend::failure(500),
                          QStringLiteral("Upload failed"), true},
        UploadFailureCase{"unauthorised", FakeServiceBackend::failure(401),
                          QStringLiteral("Upload failed"), true},
        UploadFailureCase{"no_content", ScriptedResponse{204, {}}, QStringLiteral("Upload failed"),
                          true},
        UploadFailureCase{"malformed_json", ScriptedResponse{201, "{not json"},
                          QStringLiteral("Upload failed"), true},
        UploadFailureCase{"dropped", droppedConnection(), QStringLiteral("Upload failed"), true},
        UploadFailureCase{"without_data", FakeServiceBackend::ok(QJsonValue::Undefined, 201),
                          QString(), false}),
    CaseName());

TEST_F(CaptureUploadTest, AnUnreadableFileFailsAndStays) {
    // A folder where the file should be: it exists but cannot be read as a file.
    const QString path = CaptureUploader::temporaryCapturePath(QStringLiteral("png"));
    ASSERT_TRUE(QDir().mkpath(path));
    await(service.uploadFile(path, CaptureUploader::kScreenshot));
    EXPECT_EQ(status(), QStringLiteral("Upload failed"));
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();
}

TEST_F(CaptureUploadTest, ARecordingFileGoesUpAsVideoAndLeavesTheClipboardAlone) {
    backend.server.route("POST", QStringLiteral("/captures/upload"),
                         FakeServiceBackend::ok(
                             captureJson(QStringLiteral("r1"), QStringLiteral("m.mp4"),
                                         QStringLiteral("video/mp4"), QStringLiteral("recording")),
                             201));
    const QString path = CaptureUploader::temporaryCapturePath(QStringLiteral("mp4"));
    writeFile(path, "not really a movie");
    await(service.uploadFile(path, CaptureUploader::kRecording));

    const auto parts = backend.formParts(0);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].contentType, "video/mp4");
    EXPECT_TRUE(parts[0].filename.startsWith(QStringLiteral("recording_")));
    EXPECT_TRUE(parts[0].filename.endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(parts[1].data, "recording");
    EXPECT_EQ(status(), QStringLiteral("Recording uploaded!"));
    EXPECT_EQ(pasteboard->writes, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// --- Area captures through the clipboard ---

TEST_F(CaptureUploadTest, AreaCaptureUploadsTheNewClipboardImage) {
    const QByteArray area = pngBytes(9, 2);
    launcher->behaviour = [&](const QStringList&) {
        pasteboard->copyPngFromElsewhere(area);
        return std::optional<int>(0);
    };
    await(service.captureScreenshot());

    EXPECT_EQ(launcher->runs, (QList<QStringList>{{QStringLiteral("-i"), QStringLiteral("-c")}}));
    ASSERT_EQ(backend.targets(), (QList<QByteArray>{"POST /captures/upload", "POST /shares"}));
    const auto parts = backend.formParts(0);
    EXPECT_EQ(parts[0].data, area);
    EXPECT_EQ(parts[0].contentType, "image/png");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^screenshot_%1\\.png$").arg(kDatePattern))
                    .match(parts[0].filename)
                    .hasMatch());
    EXPECT_EQ(parts[1].data, "screenshot");
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Uploading screenshot..."),
                                     QStringLiteral("Screenshot uploaded!")}));

    // A second area capture while a selection is open starts no second tool.
    launcher->holdOpen = true;
    auto open = service.captureScreenshot();
    await(service.captureScreenshot());
    EXPECT_EQ(launcher->runs.size(), 2);
    launcher->holdOpen = false;
    await(std::move(open));
    await(service.captureScreenshot());
    EXPECT_EQ(launcher->runs.size(), 3);
}

struct AreaCase {
    const char* name;
    std::optional<int> exit;
    bool clipboardChanges;
    bool pngOnClipboard;
};
void PrintTo(const AreaCase& c, std::ostream* out) {
    *out << c.name;
}

class AreaCaptureWithoutUploadTest : public CaptureUploadTest,
                                     public testing::WithParamInterface<AreaCase> {};

TEST_P(AreaCaptureWithoutUploadTest, NothingIsSentAndNothingShown) {
    // An earlier screenshot is on the clipboard when the tool starts.
    pasteboard->copyPngFromElsewhere(pngBytes(3, 3));
    const AreaCase c = GetParam();
    launcher->behaviour = [&](const QStringList&) {
        if (c.clipboardChanges) {
            if (c.pngOnClipboard) {
                pasteboard->copyPngFromElsewhere(pngBytes(5, 5));
            } else {
                pasteboard->copyFromElsewhere(QStringLiteral("text"));
            }
        }
        return c.exit;
    };
    await(service.captureScreenshot());
    EXPECT_TRUE(backend.server.requests().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AreaCaptureWithoutUploadTest,
                         testing::Values(AreaCase{"cancelled_with_exit_0_and_an_older_image", 0,
                                                  false, false},
                                         AreaCase{"cancelled_with_exit_1", 1, true, true},
                                         AreaCase{"tool_not_started", std::nullopt, false, false},
                                         AreaCase{"clipboard_without_png", 0, true, false}),
                         CaseName());

}  // namespace
}  // namespace capture_testing
