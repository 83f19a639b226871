/*
 * Checks that running out of disk space leaves existing data intact and is reported by a clear
 * status message or signal. Each test first calls onSmallDisk, which in the outer run reruns just
 * that test in a child and reports its result, leaving disk empty so the test returns. In the
 * child the test body runs against the tmpfs path from the environment. FakeServiceBackend
 * supplies server answers, and fillUp uses up the remaining space where a test needs the disk
 * already full.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "capture/CaptureCache.h"
#include "capture/CaptureKinds.h"
#include "capture/CaptureUploader.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "files/FileService.h"
#include "platform/FileDialogs.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeFileDialogs.h"
#include "support/FakePasteboard.h"
#include "support/FakeServiceBackend.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;

// Where the inner run finds its small disk; unset in the outer run.
constexpr const char* kSmallDisk = "TALLYHAND_SMALL_DISK";

// Yields an empty array when the file cannot be opened.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a file that takes what is left of the disk.
void fillUp(const QString& disk) {
    QFile filler(disk + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray piece(4096, 'f');
    // Stops at the first short write or failed flush. Flushing each piece moves Qt's buffer to the
    // disk, so a lack of space shows during the loop and not only on close.
    while (filler.write(piece) == piece.size() && filler.flush()) {
    }
}

// Each test runs again in a mount namespace of its own, with a 1 MiB tmpfs as its folder, so the
// disk fills up for real and nothing of the machine's is touched. Needs root (CI runs as root);
// elsewhere the test says why it did not run. `disk` is the small disk inside, empty outside.
void onSmallDisk(QString& disk) {
    // Set only in the child run.
    disk = qEnvironmentVariable(kSmallDisk);
    if (!disk.isEmpty()) {
        return;
    }
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    // Suite.Name as the gtest filter makes the child run this one test only.
    const QString name = QString::fromUtf8(test.test_suite_name()) + QLatin1Char('.') +
                         QString::fromUtf8(test.name());
    QTemporaryDir mountPoint;
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSmallDisk), mountPoint.path());
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The first "sh" after the script becomes $0, so $1 is the mount point, $2 the test binary and
    // $3 the filter. A failed mount exits with 77, and exec makes the child's exit code that of
    // the test binary.
    inner.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
         QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 77; "
                        "exec \"$2\" --gtest_filter=\"$3\""),
         QStringLiteral("sh"), mountPoint.path(), QCoreApplication::applicationFilePath(), name});
    // Waits up to 60 seconds for the child.
    EXPECT_TRUE(inner.waitForFinished(60000));
    const QByteArray output = inner.readAll();
    // Exit 77, or a failure whose output mentions unshare, means no private mount namespace is
    // available, so the test is skipped rather than failed.
    if (inner.exitCode() == 77 || (inner.exitCode() != 0 && output.contains("unshare"))) {
        GTEST_SKIP() << "no private mount namespace here (needs root): " << output.data();
    }
    EXPECT_EQ(inner.exitCode(), 0) << output.data();
    // Also requires exactly one passed test, so a filter that matched nothing cannot pass.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.data();
}

TEST(FullDisk, DownloadsThatDoNotFitFailClearlyAndLeaveWhatWasThere) {
    QString disk;
    onSmallDisk(disk);
    // The outer run has already reported the child's result.
    if (disk.isEmpty()) {
        return;
    }
    FakeServiceBackend backend;
    auto dialogs = std::make_shared<FakeFileDialogs>();
    Platform::install<FileDialogs>(dialogs);
    const QString kept = disk + QStringLiteral("/report.pdf");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the report as it was");
    }
    // Three times what the disk holds.
    backend.server.respond({200, QByteArray(3 * 1024 * 1024, 'd'), "application/octet-stream"});

    // Saving over an existing file: a failed download must not replace its content.
    dialogs->saveLocation = kept;
    FileListEntry entry;
    entry.id = QStringLiteral("f1");
    entry.filename = QStringLiteral("report.pdf");
    await(FileService::shared().downloadFile(entry));
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("Failed to download file"));
    EXPECT_EQ(contentOf(kept), "the report as it was");

    CaptureCache cache(disk + QStringLiteral("/Captures"));
    CaptureItem capture;
    capture.id = QStringLiteral("c1");
    capture.filename = QStringLiteral("movie.mp4");
    // Fetching the capture into the cache also runs out of space and throws CaptureCacheError.
    EXPECT_THROW(await(cache.ensureLocalFile(capture)), CaptureCacheError);
    // Nothing half written takes the space.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
    EXPECT_TRUE(QDir(disk + QStringLiteral("/Captures")).entryList(QDir::Files).isEmpty());
}

TEST(FullDisk, ACaptureThatDoesNotFitIsToldAndWhatWaitsIsStillSent) {
    QString disk;
    onSmallDisk(disk);
    if (disk.isEmpty()) {
        return;
    }
    FakeServiceBackend backend;
    auto pasteboard = std::make_shared<FakePasteboard>();
    Platform::install<Pasteboard>(pasteboard);
    CaptureUploader uploader(disk + QStringLiteral("/outbox"));
    const CaptureOutbox::Added kept =
        uploader.outbox().addBytes("an earlier capture", CaptureKinds::kScreenshot, false);
    ASSERT_TRUE(kept.item);
    // The disk is full from here on, with the earlier capture already stored.
    fillUp(disk);

    // A 64 KiB image cannot be stored in the outbox now.
    pasteboard->copyPngFromElsewhere(QByteArray(64 * 1024, 'p'));
    await(uploader.uploadFromClipboard());
    EXPECT_EQ(AppState::shared().statusMessage(),
              QStringLiteral("Upload failed: cannot keep the capture in the outbox (is the disk "
                             "full?)"));
    const QList<CaptureOutbox::Item> waiting = uploader.outbox().items();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].id, kept.item->id);
    EXPECT_EQ(QDir(disk + QStringLiteral("/outbox")).entryList(QDir::Files).size(), 2)
        << "nothing half written is left";

    // The capture already kept is on the disk whole: it goes, though its record cannot change.
    backend.server.route(
        "POST", QStringLiteral("/captures/upload"),
        FakeServiceBackend::ok(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                        {QStringLiteral("filename"), kept.item->uploadName},
                        {QStringLiteral("mimeType"), QStringLiteral("image/png")},
                        {QStringLiteral("sizeBytes"), 18},
                        {QStringLiteral("captureType"), QStringLiteral("screenshot")},
                        {QStringLiteral("createdAt"), QStringLiteral("2025-03-07T14:05:09Z")}},
            201));
    await(uploader.sendWaiting());
    // Only the earlier capture is sent; the one that could not be stored was never queued.
    ASSERT_EQ(backend.server.requests().size(), 1);
    EXPECT_TRUE(backend.server.requests()[0].body.contains("an earlier capture"));
    EXPECT_TRUE(uploader.outbox().items().isEmpty());
}

TEST(FullDisk, ASettingThatDoesNotFitIsToldAndTheFileKeepsWhatItHad) {
    QString disk;
    onSmallDisk(disk);
    if (disk.isEmpty()) {
        return;
    }
    const QString path = disk + QStringLiteral("/Tallyhand.conf");
    // Preferences stored in a file on the small disk.
    Preferences preferences(path);
    preferences.setValue(Preferences::themeModeKey, QStringLiteral("dark"));
    const QByteArray before = contentOf(path);
    ASSERT_TRUE(before.contains("dark"));
    QStringList failures;
    // Collects every save failure message in order.
    QObject::connect(&preferences, &Preferences::saveFailed,
                     [&failures](const QString& message) { failures.append(message); });
    fillUp(disk);

    // An 8192-character value cannot be written, and the removal that follows fails too, so two
    // identical messages are expected.
    preferences.setValue(Preferences::themeNameKey, QString(8192, u'n'));
    preferences.remove(Preferences::themeModeKey);
    const QString told =
        QStringLiteral("Settings could not be saved to %1 (is the disk full?)").arg(path);
    EXPECT_EQ(failures, (QStringList{told, told}));
    // The file on disk still holds exactly what it had before the failed saves.
    EXPECT_EQ(contentOf(path), before);
    // The change holds for this run.
    EXPECT_FALSE(preferences.contains(Preferences::themeModeKey));

    // With room again the next write, also one of an unchanged value, takes every change along
    // and tells nothing.
    QFile::remove(disk + QStringLiteral("/filler"));
    preferences.setValue(Preferences::themeNameKey, QString(8192, u'n'));
    // The successful write raises no new failure.
    EXPECT_EQ(failures.size(), 2);
    // Reading the file afresh shows the earlier long value and the removal were both saved by this
    // write.
    const Preferences reread(path);
    EXPECT_EQ(reread.string(Preferences::themeNameKey), QString(8192, u'n'));
    EXPECT_FALSE(reread.contains(Preferences::themeModeKey));
    preferences.setValue(Preferences::captureSoundKey, false);
    // Reads false, which shows the value was stored as false and not left absent.
    EXPECT_EQ(Preferences(path).storedBoolean(Preferences::captureSoundKey), false);
}

}  // namespace
