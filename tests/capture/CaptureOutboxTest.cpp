/*
 * Tests a folder-backed outbox that keeps captures waiting to upload. A capture goes in either as
 * a file, which is moved in, or as bytes. Each capture is stored as a media file next to a JSON
 * record named by the same id. The tests read entries back through a second instance to show that
 * everything needed lives on disk. They also show that reading repairs what a crash left behind,
 * and that a capture that cannot be stored stays where it was.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "CaptureFixture.h"
#include "capture/CaptureOutbox.h"

namespace capture_testing {
namespace {

// Each test gets a fresh temporary folder with the outbox as a subfolder of it, so no test sees
// another's entries.
class CaptureOutboxTest : public testing::Test {
protected:
    // Only computes the path: the third test puts a plain file here before anything is added.
    QString outboxPath() const { return folder.filePath(QStringLiteral("outbox")); }

    // A capture file as a screenshot or recording leaves it in the temporary folder.
    QString takenFile(const QString& name, const QByteArray& bytes) const {
        // The file lies outside the outbox, so the test can check whether addFile moved it in or
        // left it in place.
        const QString path = folder.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Declared before outbox on purpose: members are built in declaration order, so outboxPath()
    // already sees a valid folder when outbox is built.
    QTemporaryDir folder;
    CaptureOutbox outbox{outboxPath()};
};

TEST_F(CaptureOutboxTest, CapturesAreKeptInTheOrderTakenWithWhatTheirUploadNeeds) {
    // The recording is stamped 60 seconds after this, at 14:06:09, and the area shot at 14:05:09.
    // The recording is added first but must be listed second, so entries are ordered by the time
    // taken, not by when they were added.
    const QDateTime first(QDate(2026, 3, 7), QTime(14, 5, 9));
    const QString movie = takenFile(QStringLiteral("quillnest_A.mp4"), "movie bytes");
    const CaptureOutbox::Added recording =
        outbox.addFile(movie, CaptureKinds::kRecording, false, first.addSecs(60));
    ASSERT_TRUE(recording.item) << recording.error.toStdString();
    EXPECT_FALSE(QFile::exists(movie));  // moved, not copied
    const CaptureOutbox::Added area =
        outbox.addBytes(pngBytes(), CaptureKinds::kScreenshot, true, first);
    ASSERT_TRUE(area.item) << area.error.toStdString();

    // Read back by another instance, as after a restart.
    const QList<CaptureOutbox::Item> kept = CaptureOutbox(outboxPath()).items();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, area.item->id);
    // The upload name is the kind, then the taken time as yyyy-MM-dd_HH-mm-ss, then the extension
    // for the kind: 14:05:09 on 2026-03-07 becomes screenshot_2026-03-07_14-05-09.png.
    EXPECT_EQ(kept[0].uploadName, QStringLiteral("screenshot_2026-03-07_14-05-09.png"));
    EXPECT_EQ(kept[0].mimeType, QStringLiteral("image/png"));
    EXPECT_TRUE(kept[0].wantsShareLink);
    EXPECT_EQ(readFile(kept[0].path), pngBytes());
    EXPECT_EQ(kept[1].uploadName, QStringLiteral("recording_2026-03-07_14-06-09.mp4"));
    EXPECT_EQ(kept[1].mimeType, QStringLiteral("video/mp4"));
    EXPECT_FALSE(kept[1].wantsShareLink);
    EXPECT_EQ(readFile(kept[1].path), "movie bytes");

    // Sets the progress fields the uploader tracks (id on the service, possible arrival, failure
    // text, stopped) and checks that update() writes them so a fresh instance reads them back.
    CaptureOutbox::Item progressed = kept[1];
    progressed.uploadedId = QStringLiteral("c9");
    progressed.mayHaveArrived = true;
    progressed.failure = QStringLiteral("File too large (limit 1 MB)");
    progressed.stopped = true;
    ASSERT_TRUE(outbox.update(progressed));
    const std::optional<CaptureOutbox::Item> reread =
        CaptureOutbox(outboxPath()).item(progressed.id);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->uploadedId, QStringLiteral("c9"));
    EXPECT_TRUE(reread->mayHaveArrived);
    EXPECT_EQ(reread->failure, progressed.failure);
    EXPECT_TRUE(reread->stopped);

    // Removing both entries must delete their media files and records, leaving the folder with no
    // files at all.
    outbox.remove(kept[0].id);
    outbox.remove(kept[1].id);
    EXPECT_TRUE(outbox.items().isEmpty());
    EXPECT_TRUE(QDir(outboxPath()).entryList(QDir::Files).isEmpty());
}

// Builds the crash leftovers by hand, using the id-named files the outbox would write itself.
TEST_F(CaptureOutboxTest, WhatACrashLeftHalfWrittenIsCompletedOrDroppedAndNothingElseTouched) {
    ASSERT_TRUE(QDir().mkpath(outboxPath()));
    const QDir box(outboxPath());
    // A file whose record was never written: complete, so it is sent.
    const QString orphanId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeFile(box.filePath(orphanId + QStringLiteral(".mp4")), "whole movie");
    // A record whose file never arrived, and an empty file: nothing to send.
    const QString lostId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeFile(box.filePath(lostId + QStringLiteral(".json")), R"({"captureType":"screenshot"})");
    const QString emptyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A zero-byte media file counts as nothing to send, the same as a record with no file.
    writeFile(box.filePath(emptyId + QStringLiteral(".png")), {});
    // Not entries of ours.
    writeFile(box.filePath(QStringLiteral("notes.txt")), "mine");
    writeFile(box.filePath(QStringLiteral("holiday.png")), pngBytes());

    // items() does the repair as it reads: the orphan is adopted, while the lost record and the
    // empty file are deleted.
    const QList<CaptureOutbox::Item> kept = outbox.items();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].id, orphanId);
    // With no record to read, the kind and MIME type come from the .mp4 extension.
    EXPECT_EQ(kept[0].captureType, CaptureKinds::kRecording);
    EXPECT_EQ(kept[0].mimeType, QStringLiteral("video/mp4"));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^recording_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.mp4$)"))
                    .match(kept[0].uploadName)
                    .hasMatch());
    // The adopted orphan gets its record written, so the next read finds a normal entry.
    EXPECT_TRUE(QFile::exists(box.filePath(orphanId + QStringLiteral(".json"))));
    // The sorted listing proves the lost record and the empty PNG are gone and the two foreign
    // files survive.
    QStringList left = box.entryList(QDir::Files);
    QStringList expected{QStringLiteral("holiday.png"), QStringLiteral("notes.txt"),
                         orphanId + QStringLiteral(".json"), orphanId + QStringLiteral(".mp4")};
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);

    // Takes cut short: a whole movie is taken in, an empty shot and the whole screen an area
    // was being chosen from are not.
    const QString movie = outbox.incomingPath(QStringLiteral("mp4"));
    writeFile(movie, "fragments");
    const QString emptyShot = outbox.incomingPath(QStringLiteral("png"));
    writeFile(emptyShot, {});
    // The sidecar beside the empty shot is a full-screen image; it must not be adopted as a
    // capture of its own.
    writeFile(emptyShot + QStringLiteral(".screen.png"), pngBytes());
    outbox.adoptLeftovers(false);
    // Every leftover in the incoming folder, including the sidecar, is either moved in or deleted.
    EXPECT_TRUE(QDir(QFileInfo(movie).path()).isEmpty());
    const QList<CaptureOutbox::Item> adopted = outbox.items();
    // Two entries: the orphan adopted earlier plus the movie; the empty shot and its sidecar added
    // none.
    ASSERT_EQ(adopted.size(), 2);
    // The adopted movie's id is not known in advance, so it is found by its content.
    const auto found = std::find_if(adopted.begin(), adopted.end(), [](const auto& item) {
        return readFile(item.path) == "fragments";
    });
    ASSERT_NE(found, adopted.end());
    EXPECT_EQ(found->captureType, CaptureKinds::kRecording);
    EXPECT_FALSE(found->wantsShareLink);
}

TEST_F(CaptureOutboxTest, ACaptureThatCannotGoInStaysWhereItWasAndSaysWhy) {
    // The outbox's place is taken by a file: nothing can be kept there.
    writeFile(outboxPath(), "in the way");
    const QString shot = takenFile(QStringLiteral("quillnest_B.png"), pngBytes());
    const CaptureOutbox::Added added = outbox.addFile(shot, CaptureKinds::kScreenshot, true);
    EXPECT_FALSE(added.item);
    EXPECT_FALSE(added.error.isEmpty());
    // A failed addFile leaves the source file untouched, and the error text is set.
    EXPECT_TRUE(QFile::exists(shot));
    EXPECT_FALSE(outbox.addBytes(pngBytes(), CaptureKinds::kScreenshot, true).item);
}

}  // namespace
}  // namespace capture_testing
