#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "capture/CaptureCache.h"
#include "core/AppState.h"
#include "files/FileService.h"
#include "platform/FileDialogs.h"
#include "platform/Platform.h"
#include "support/Await.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeServiceBackend.h"

namespace {

using testing_support::await;
using testing_support::FakeServiceBackend;

// Where the inner run finds its small disk; unset in the outer run.
constexpr const char* kSmallDisk = "TALLYHAND_SMALL_DISK";

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checks run again in a mount namespace of their own, with a 1 MiB tmpfs as their folder,
// so the disk fills up for real and nothing of the machine's is touched. Needs root (CI runs as
// root); elsewhere the test says why it did not run.
TEST(FullDisk, DownloadsThatDoNotFitFailClearlyAndLeaveWhatWasThere) {
    const QString disk = qEnvironmentVariable(kSmallDisk);
    if (disk.isEmpty()) {
        QTemporaryDir mountPoint;
        QProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSmallDisk), mountPoint.path());
        inner.setProcessEnvironment(environment);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                     QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 77; "
                                    "exec \"$2\" --gtest_filter=\"$3\""),
                     QStringLiteral("sh"), mountPoint.path(),
                     QCoreApplication::applicationFilePath(), QStringLiteral("FullDisk.*")});
        ASSERT_TRUE(inner.waitForFinished(60000));
        const QByteArray output = inner.readAll();
        if (inner.exitCode() == 77 || (inner.exitCode() != 0 && output.contains("unshare"))) {
            GTEST_SKIP() << "no private mount namespace here (needs root): " << output.data();
        }
        EXPECT_EQ(inner.exitCode(), 0) << output.data();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.data();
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
    EXPECT_THROW(await(cache.ensureLocalFile(capture)), CaptureCacheError);
    // Nothing half written takes the space.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
    EXPECT_TRUE(QDir(disk + QStringLiteral("/Captures")).entryList(QDir::Files).isEmpty());
}

}  // namespace
