/*
 * Checks that a large capture upload cut off by killing the dev server stays in the uploader's
 * outbox intact, and arrives exactly once after the server comes back. A 64 MiB file of random
 * bytes is written and hashed, then handed to CaptureUploader. A progress handler kills the server
 * at the first nonzero percent. After that the test inspects the kept outbox item and the outbox
 * folder. It then restarts the server on the same port and data folder, and waits for the outbox
 * to drain. StallWatch reads the longest event-loop stall in each phase.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "SignedInDevServer.h"
#include "capture/CaptureKinds.h"
#include "capture/CaptureUploader.h"
#include "core/ApiClient.h"
#include "support/Await.h"
#include "support/StallWatch.h"

namespace {

using devserver::test::DevServerProcess;
using devserver::test::startSignedInDevServer;
using devserver::test::TempDir;
using testing_support::await;
using testing_support::StallWatch;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Large enough that its upload over loopback is seen under way.
constexpr qint64 kRecordingBytes = 64ll * 1024 * 1024;

// Random bytes, so that nothing on the way can make them smaller.
QString writeRecording(const QString& folder) {
    // The file is written as 64 chunks of 1 MiB. If it cannot be opened, the function returns an
    // empty path; digestOf then gives an empty hash, which the test's first assertion rejects.
    const QString path = folder + QStringLiteral("/recording.mp4");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < kRecordingBytes; written += chunk.size()) {
        // fillRange counts 32-bit words, so each 1 MiB chunk is 262144 words. The chunk is
        // refilled on every pass, so no two chunks repeat.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                              chunk.size() / sizeof(quint32));
        file.write(chunk);
    }
    return path;
}

// Yields an empty array when the file cannot be opened or read, so a missing or unreadable copy
// never matches a real digest.
QByteArray digestOf(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// A failed request has no data and gives an empty list, so the size assertion fails instead of
// indexing into nothing.
QList<CaptureItem> capturesOnTheService() {
    return await(ApiClient::shared().get<QList<CaptureItem>>(QStringLiteral("/captures")))
        .data.value_or(QList<CaptureItem>{});
}

TEST(KilledService, AnUploadCutByTheServiceDyingStaysKeptWholeAndArrivesOnceAfterItsRestart) {
    TempDir data;
    QTemporaryDir folder;
    std::unique_ptr<DevServerProcess> server = startSignedInDevServer(data.path() / "data");
    const int port = server->apiPort();
    const QString recording = writeRecording(folder.path());
    const QByteArray digest = digestOf(recording);
    ASSERT_FALSE(digest.isEmpty());
    const QString outbox = folder.filePath(QStringLiteral("outbox"));
    CaptureUploader uploader(outbox);
    // A single 200 ms delay lets a retry after the restart land well inside the 60 s wait below.
    uploader.setRetryDelays({200ms});

    // Killed as soon as part of the body has gone out, once.
    int percentAtKill = -1;
    // The percentAtKill < 0 guard makes the kill happen once. Resetting the pointer leaves server
    // null, which the assertion after the upload uses as proof that the handler ran.
    QObject::connect(&uploader, &CaptureUploader::progressed, [&] {
        const std::optional<CaptureUploader::Progress> progress = uploader.progress();
        if (percentAtKill < 0 && progress && progress->percent > 0) {
            percentAtKill = progress->percent;
            server->kill();
            server.reset();
        }
    });
    StallWatch watch;
    // The stall reading is taken right after the upload ends, so the kill phase is measured apart
    // from the restart phase that follows.
    await(uploader.uploadFile(recording, CaptureKinds::kRecording), 60s);
    const double stallWhileKilled = watch.longestMs();
    ASSERT_TRUE(server == nullptr) << "the upload ended without progress";
    std::printf("the service was killed at %d %% of the upload\n", percentAtKill);
    EXPECT_LT(percentAtKill, 100) << "the whole body had gone out before the kill";

    // Exactly one kept item with the source's digest shows the capture survived whole.
    // mayHaveArrived is set because part of the body went out, and there is no uploaded id.
    const QList<CaptureOutbox::Item> kept = uploader.outbox().items();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(digestOf(kept[0].path), digest);
    EXPECT_TRUE(kept[0].mayHaveArrived);
    EXPECT_FALSE(kept[0].uploadedId.has_value());
    EXPECT_EQ(kept[0].failure, QStringLiteral("Quillnest cannot be reached"));
    EXPECT_EQ(uploader.stageOf(kept[0]), CaptureUploader::Stage::failed);
    // The capture and its record, nothing half written beside them.
    QStringList files = QDir(outbox).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{kept[0].id + QStringLiteral(".json"),
                                  kept[0].id + QStringLiteral(".mp4")}));

    // The same data folder and API port keep the signed-in state, and keep the address the
    // uploader already uses.
    server = startSignedInDevServer(data.path() / "data", {"--api-port", std::to_string(port)});
    watch.restart();
    EXPECT_TRUE(waitUntil([&] { return uploader.outbox().items().isEmpty(); }, 60s))
        << uploader.outbox().items().value(0).failure.toStdString();
    const QList<CaptureItem> listed = capturesOnTheService();
    ASSERT_EQ(listed.size(), 1);
    // A single listed capture with the full 64 MiB size shows the retry sent the whole body and
    // made no duplicate.
    EXPECT_EQ(listed[0].filename, kept[0].uploadName);
    EXPECT_EQ(listed[0].sizeBytes, kRecordingBytes);
    EXPECT_TRUE(listed[0].shareUrl.has_value());

    std::printf(
        "longest stall of the event loop: %.1f ms up to the failure, %.1f ms after the "
        "restart\n",
        stallWhileKilled, watch.longestMs());
    // Generous: the figure itself is the benchmark's; this catches a wait that blocks.
    EXPECT_LT(stallWhileKilled, 500);
    EXPECT_LT(watch.longestMs(), 500);
    // Idle keep-alive connections would hold the server's stop for its keep-alive timeout.
    ApiClient::shared().network().clearConnectionCache();
}

}  // namespace
