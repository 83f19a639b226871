#include <gtest/gtest.h>

#include <memory>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "SignedInDevServer.h"
#include "account/KeychainHelper.h"
#include "clipboard/ClipboardMonitor.h"
#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11SelectionPasteboard.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"

namespace {

using devserver::test::DevServerProcess;
using devserver::test::startSignedInDevServer;
using devserver::test::TempDir;
using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Long enough for the one-second poll to have ticked once more.
constexpr auto kPastATick = 1300ms;
// xclip and the helper answer in milliseconds; the margin is for a loaded machine.
constexpr auto kToolLimit = 10s;

void letTime(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

// Runs xclip while this program's event loop keeps turning, so that it can serve the
// clipboard to xclip.
void runXclip(QProcess& xclip, const QStringList& args, const QByteArray& input = {}) {
    xclip.start(QStringLiteral("xclip"), args);
    if (!xclip.waitForStarted()) {
        ADD_FAILURE() << "xclip did not start";
        return;
    }
    xclip.write(input);
    xclip.closeWriteChannel();
    const bool finished =
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, kToolLimit);
    EXPECT_TRUE(finished) << "xclip " << args.join(u' ').toStdString();
    EXPECT_EQ(xclip.exitCode(), 0);
}

// Another program copies: xclip keeps serving the data from a background child until another
// program takes the clipboard.
void copyElsewhere(const QByteArray& data, const QString& target = QStringLiteral("UTF8_STRING")) {
    QProcess xclip;
    // The background child keeps the pipes open; nothing is read from them.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    runXclip(xclip,
             {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
              target, QStringLiteral("-i")},
             data);
}

QByteArray pasteElsewhere(const QString& target = QStringLiteral("UTF8_STRING")) {
    QProcess xclip;
    runXclip(xclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-t"), target, QStringLiteral("-o")});
    return xclip.readAllStandardOutput();
}

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The two ways the program reads the X clipboard: Qt's own (on X11), and a connection of our
// own with a thread that serves it (the copy GNOME keeps on XWayland, when Qt runs on Wayland).
struct PasteboardKind {
    const char* name;
    std::shared_ptr<Pasteboard> (*make)();
};
void PrintTo(const PasteboardKind& kind, std::ostream* out) {
    *out << kind.name;
}
const PasteboardKind kKinds[] = {
    {"QtClipboard", [] { return std::shared_ptr<Pasteboard>(std::make_shared<QtPasteboard>()); }},
    {"OwnConnection",
     [] { return std::shared_ptr<Pasteboard>(X11SelectionPasteboard::connect()); }},
};
const auto kKindName = [](const testing::TestParamInfo<PasteboardKind>& kind) {
    return std::string(kind.param.name);
};

class PasteboardOnX11 : public testing::TestWithParam<PasteboardKind> {
protected:
    void SetUp() override { ASSERT_NE(pasteboard, nullptr); }

    std::shared_ptr<Pasteboard> pasteboard = GetParam().make();
};
INSTANTIATE_TEST_SUITE_P(Clipboard, PasteboardOnX11, testing::ValuesIn(kKinds), kKindName);

TEST_P(PasteboardOnX11, CountsForeignCopiesAndEachOwnWriteOnce) {
    const qint64 start = pasteboard->changeCount();
    copyElsewhere("copied élsewhere");
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > start; }));
    EXPECT_EQ(pasteboard->text(), QStringLiteral("copied élsewhere"));
    EXPECT_FALSE(pasteboard->isMarkedSecret());

    const qint64 beforeWrite = pasteboard->changeCount();
    pasteboard->writeText(QStringLiteral("written here"));
    EXPECT_EQ(pasteboard->changeCount(), beforeWrite + 1);
    // Nothing arrives later for our own write, or the poll would upload it back.
    letTime(300ms);
    EXPECT_EQ(pasteboard->changeCount(), beforeWrite + 1);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("written here"));
    EXPECT_EQ(pasteElsewhere(), "written here");

    // An empty text is a text.
    copyElsewhere({});
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > beforeWrite + 1; }));
    EXPECT_EQ(pasteboard->text(), QString());
}

TEST_P(PasteboardOnX11, ATextOverTheLimitIsNotGivenAndSaysSo) {
    // What an earlier test left on the clipboard is read before this test's copies.
    copyElsewhere("before");
    ASSERT_TRUE(waitUntil([&] { return pasteboard->text() == QStringLiteral("before"); }));
    const qint64 start = pasteboard->changeCount();
    copyElsewhere(QByteArray(static_cast<qsizetype>(Pasteboard::kTextLimit) + 1, 'h'));
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > start; }));
    ASSERT_TRUE(waitUntil([&] { return pasteboard->hasOversizedText(); }));
    EXPECT_EQ(pasteboard->text(), std::nullopt);

    // Large, but within the limit: its owner sends it in pieces, and all of it arrives.
    const QString large(3 << 20, u'l');
    copyElsewhere(large.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return pasteboard->text() == large; }));
    EXPECT_FALSE(pasteboard->hasOversizedText());
}

class QtPasteboardTest : public testing::Test {
protected:
    std::shared_ptr<QtPasteboard> pasteboard = std::make_shared<QtPasteboard>();
};

TEST_F(QtPasteboardTest, ImagesAndFilesAreNotText) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray png = pngOf(image);

    const qint64 start = pasteboard->changeCount();
    copyElsewhere(png, QStringLiteral("image/png"));
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > start; }));
    EXPECT_EQ(pasteboard->text(), std::nullopt);
    EXPECT_EQ(pasteboard->pngData(), png);

    pasteboard->writeImage(image);
    EXPECT_EQ(pasteboard->text(), std::nullopt);
    EXPECT_EQ(QImage::fromData(pasteElsewhere(QStringLiteral("image/png")), "PNG").size(),
              image.size());
    EXPECT_EQ(QImage::fromData(pasteboard->pngData(), "PNG").size(), image.size());

    pasteboard->writeFileUrl(QStringLiteral("/tmp/some capture.png"));
    EXPECT_EQ(pasteboard->text(), std::nullopt);
    EXPECT_EQ(pasteElsewhere(QStringLiteral("text/uri-list")).trimmed(),
              "file:///tmp/some%20capture.png");
    EXPECT_EQ(pasteElsewhere(QStringLiteral("x-special/gnome-copied-files")),
              "copy\nfile:///tmp/some%20capture.png");
}

// The monitor on the real clipboard, signed in to a fresh development server.
class ClipboardDesktopTest : public testing::TestWithParam<PasteboardKind> {
protected:
    void SetUp() override {
        ASSERT_NE(pasteboard, nullptr);
        server = startSignedInDevServer(data.path() / "data");
        Platform::install<Pasteboard>(pasteboard);
    }

    // The server waits for idle keep-alive connections to time out before it stops.
    void TearDown() override { ApiClient::shared().network().clearConnectionCache(); }

    // What the server holds, read past the monitor.
    QList<ClipboardItem> storedEntries() {
        auto answer = await(ApiClient::shared().get<QList<ClipboardItem>>(
            QStringLiteral("/clipboard?pageSize=50")));
        return answer.data.value_or(QList<ClipboardItem>{});
    }

    QStringList storedContents() {
        QStringList contents;
        for (const ClipboardItem& item : storedEntries()) {
            contents << item.content;
        }
        return contents;
    }

    bool waitForSync() {
        return waitUntil(
            [] {
                return AppState::shared().statusMessage() == QStringLiteral("Clipboard synced!");
            },
            3s);
    }

    TempDir data;
    std::unique_ptr<DevServerProcess> server;
    std::shared_ptr<Pasteboard> pasteboard = GetParam().make();
};
INSTANTIATE_TEST_SUITE_P(Clipboard, ClipboardDesktopTest, testing::ValuesIn(kKinds), kKindName);

TEST_P(ClipboardDesktopTest, TextsCopiedElsewhereReachTheServerAtTheNextTick) {
    ClipboardMonitor& monitor = ClipboardMonitor::shared();
    monitor.startMonitoring();

    QElapsedTimer clock;
    clock.start();
    copyElsewhere("https://example.org/a?b=c");
    ASSERT_TRUE(waitForSync());
    RecordProperty("copy_to_upload_ms", static_cast<int>(clock.elapsed()));
    AppState::shared().setStatusMessage(std::nullopt);
    copyElsewhere("HTTPS://shouting.example");
    ASSERT_TRUE(waitForSync());

    const QList<ClipboardItem> stored = storedEntries();
    ASSERT_EQ(stored.size(), 2);
    for (const ClipboardItem& item : stored) {
        const bool link = item.content == QStringLiteral("https://example.org/a?b=c");
        EXPECT_EQ(item.entryType, link ? QStringLiteral("link") : QStringLiteral("text"));
        EXPECT_EQ(item.sourceDevice, QStringLiteral("linux"));
    }
    // The upload reloaded the shown list from the server.
    ASSERT_TRUE(waitUntil([&] { return AppState::shared().clipboardEntries().size() == 2; }));
}

TEST_P(ClipboardDesktopTest, ASecretFromAPasswordManagerIsNeverUploaded) {
    ClipboardMonitor::shared().startMonitoring();
    const qint64 before = pasteboard->changeCount();

    QProcess owner;
    owner.start(QStringLiteral(CLIPBOARD_OWNER_PATH), {QStringLiteral("hunter2")});
    ASSERT_TRUE(waitUntil([&] { return owner.canReadLine(); }, kToolLimit));
    ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > before; }));
    EXPECT_TRUE(pasteboard->isMarkedSecret());

    letTime(kPastATick);
    copyElsewhere("after the secret");
    ASSERT_TRUE(waitForSync());
    EXPECT_EQ(storedContents(), QStringList({QStringLiteral("after the secret")}));
    // The helper leaves once another program has taken the clipboard.
    EXPECT_TRUE(waitUntil([&] { return owner.state() == QProcess::NotRunning; }, kToolLimit));
}

TEST_P(ClipboardDesktopTest, APastedEntryIsReadableElsewhereAndNotUploadedAgain) {
    ClipboardMonitor& monitor = ClipboardMonitor::shared();
    monitor.startMonitoring();
    ClipboardItem item;
    item.id = QStringLiteral("e1");
    item.content = QStringLiteral("from the cloud ✓\nsecond line");
    item.preview = QStringLiteral("from the cloud");
    item.entryType = QStringLiteral("text");

    monitor.pasteFromCloud(item);
    EXPECT_EQ(AppState::shared().statusMessage(), QStringLiteral("Pasted from cloud!"));
    EXPECT_EQ(pasteElsewhere(), item.content.toUtf8());

    letTime(kPastATick);
    EXPECT_TRUE(storedEntries().isEmpty());

    // The poll is still alive: the next copy elsewhere is uploaded.
    copyElsewhere("next");
    ASSERT_TRUE(waitForSync());
    EXPECT_EQ(storedContents(), QStringList({QStringLiteral("next")}));
}

}  // namespace
