#include <QSignalSpy>

#include "ClipboardFixture.h"
#include "support/Await.h"

namespace {

using clipboard_testing::ClipboardTest;
using clipboard_testing::entry;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Long enough for the poll to have ticked once more.
constexpr auto kPastATick = 1300ms;

void letTime(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

class ClipboardPoll : public ClipboardTest {
protected:
    QStringList uploadedTexts() const {
        QStringList texts;
        for (qsizetype i = 0; i < server.requests().size(); ++i) {
            if (server.requests()[i].method == "POST") {
                texts << sentBody(i).value(QStringLiteral("content")).toString();
            }
        }
        return texts;
    }

    bool waitForUploads(qsizetype count) {
        return waitUntil([&] { return uploadedTexts().size() >= count; }, 3s);
    }

    // Created after the fixture installed the fake pasteboard.
    static ClipboardMonitor& monitor() { return ClipboardMonitor::shared(); }
};

TEST_F(ClipboardPoll, TextPresentAtStartIsNotUploadedButTheNextCopyIs) {
    pasteboard->copyFromElsewhere(QStringLiteral("before"));
    QSignalSpy changes(&monitor(), &ClipboardMonitor::isMonitoringChanged);
    monitor().startMonitoring();
    EXPECT_TRUE(monitor().isMonitoring());
    EXPECT_EQ(changes.size(), 1);

    letTime(kPastATick);
    EXPECT_TRUE(server.requests().isEmpty());

    pasteboard->copyFromElsewhere(QStringLiteral("https://after"));
    ASSERT_TRUE(waitForUploads(1));
    EXPECT_EQ(uploadedTexts(), QStringList({QStringLiteral("https://after")}));
    EXPECT_EQ(sentBody(0).value(QStringLiteral("entryType")), QJsonValue(QStringLiteral("link")));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(server.requests()[1].target, "/clipboard?pageSize=50");

    // The counter has not moved since: later ticks send nothing.
    letTime(kPastATick);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ClipboardPoll, SeveralCopiesBetweenTicksUploadTheLastTextOnce) {
    monitor().startMonitoring();
    pasteboard->copyFromElsewhere(QStringLiteral("one"));
    pasteboard->copyFromElsewhere(QStringLiteral("two"));
    pasteboard->copyFromElsewhere(QStringLiteral("three"));
    ASSERT_TRUE(waitForUploads(1));
    letTime(kPastATick);
    EXPECT_EQ(uploadedTexts(), QStringList({QStringLiteral("three")}));
}

TEST_F(ClipboardPoll, PastedEntriesAndACopyJustBeforeThePasteAreNotUploaded) {
    monitor().startMonitoring();
    pasteboard->copyFromElsewhere(QStringLiteral("copied just before"));
    ClipboardItem item = entry(QStringLiteral("e1"), QStringLiteral("full text"));
    item.preview = QStringLiteral("full…");
    monitor().pasteFromCloud(item);

    EXPECT_EQ(pasteboard->content.text, QStringLiteral("full text"));
    EXPECT_EQ(state.statusMessage(), QStringLiteral("Pasted from cloud!"));
    letTime(kPastATick);
    EXPECT_TRUE(server.requests().isEmpty());

    pasteboard->copyFromElsewhere(QStringLiteral("later"));
    ASSERT_TRUE(waitForUploads(1));
    EXPECT_EQ(uploadedTexts(), QStringList({QStringLiteral("later")}));
}

TEST_F(ClipboardPoll, SecretsAndNonTextConsumeTheChangeSilently) {
    monitor().startMonitoring();
    pasteboard->copyFromElsewhere(QStringLiteral("hunter2"), /*secret=*/true);
    letTime(kPastATick);
    pasteboard->copyPngFromElsewhere("\x89PNG");
    letTime(kPastATick);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(state.statusMessage().has_value());

    pasteboard->copyFromElsewhere(QStringLiteral("plain"));
    ASSERT_TRUE(waitForUploads(1));
    EXPECT_EQ(uploadedTexts(), QStringList({QStringLiteral("plain")}));
}

TEST_F(ClipboardPoll, AFailedUploadIsNotRetried) {
    failing = true;
    monitor().startMonitoring();
    pasteboard->copyFromElsewhere(QStringLiteral("lost"));
    ASSERT_TRUE(waitUntil([&] { return state.statusMessage().has_value(); }, 3s));
    EXPECT_EQ(state.statusMessage(), QStringLiteral("Sync failed"));
    letTime(kPastATick);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClipboardPoll, StartingTwiceKeepsOnePollAndStoppingEndsIt) {
    monitor().startMonitoring();
    monitor().startMonitoring();
    pasteboard->countReads = 0;
    letTime(2500ms);
    // One tick a second reads the counter once; a second timer would double that.
    EXPECT_GE(pasteboard->countReads, 1);
    EXPECT_LE(pasteboard->countReads, 2);

    QSignalSpy changes(&monitor(), &ClipboardMonitor::isMonitoringChanged);
    monitor().stopMonitoring();
    monitor().stopMonitoring();
    EXPECT_FALSE(monitor().isMonitoring());
    EXPECT_EQ(changes.size(), 1);
    pasteboard->countReads = 0;
    pasteboard->copyFromElsewhere(QStringLiteral("unseen"));
    letTime(kPastATick);
    EXPECT_EQ(pasteboard->countReads, 0);
    EXPECT_TRUE(server.requests().isEmpty());

    // Sync on demand works without the poll.
    monitor().syncClipboard();
    ASSERT_TRUE(waitForUploads(1));
    EXPECT_EQ(uploadedTexts(), QStringList({QStringLiteral("unseen")}));
}

}  // namespace
