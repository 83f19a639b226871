/*
 * Checks clipboard sync on a Wayland session. Each test starts a fresh signed-in development
 * server, installs a DataControlPasteboard as the Platform's Pasteboard and starts the shared
 * ClipboardMonitor. It then changes the clipboard with wl-copy, wl-paste or a helper program, and
 * polls until the service's entries show the expected result. SetUp brings up the server before
 * monitoring starts. TearDown reverses that: it stops monitoring, kills any leftover copy helper,
 * clears the ApiClient's connection cache and only then stops the server.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "SignedInDevServer.h"
#include "clipboard/ClipboardMonitor.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/linux/DataControlPasteboard.h"
#include "support/Await.h"
#include "support/QtPrinters.h"

namespace {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Runs a wl-clipboard tool (or our helper) and returns what it printed; it must succeed.
QString run(const QString& program, const QStringList& arguments) {
    // Closing the write channel gives a program that reads standard input an immediate end of
    // input. A timeout or non-zero exit is only an EXPECT failure, so the caller still gets
    // whatever was printed.
    QProcess process;
    process.start(program, arguments);
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(10000);
    EXPECT_TRUE(ended && process.exitCode() == 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Clipboard sync on the test's sway through data-control: the monitor with the Wayland
// clipboard, no window of ours anywhere (so never focused), against a development server.
class WaylandClipboard : public testing::Test {
protected:
    // An ASSERT failure here ends SetUp early; TearDown still runs, so it must cope with a partly
    // set-up fixture.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "run under scripts/with-test-env --wayland";
        server = devserver::test::startSignedInDevServer(data.path() / "data");
        // connect returns nullptr when the compositor offers no data-control protocol.
        std::shared_ptr<DataControlPasteboard> clipboard = DataControlPasteboard::connect();
        ASSERT_NE(clipboard, nullptr) << "sway offers data-control";
        Platform::install<Pasteboard>(clipboard);
        monitor().startMonitoring();
    }

    void TearDown() override {
        monitor().stopMonitoring();
        // Only the secret-marking test starts this helper; killing it keeps its clipboard offer
        // out of the next test.
        if (secretCopy.state() != QProcess::NotRunning) {
            secretCopy.kill();
            secretCopy.waitForFinished();
        }
        ApiClient::shared().network().clearConnectionCache();
        server.reset();
    }

    static ClipboardMonitor& monitor() { return ClipboardMonitor::shared(); }

    // The service's entries, newest first.
    QList<ClipboardItem> entries() {
        // await blocks until the load has finished, so AppState reflects the service at this point
        // and not a stale list.
        await(monitor().loadEntries());
        return AppState::shared().clipboardEntries();
    }

    // Exact string comparison against every listed entry, not only the newest.
    bool serviceHas(const QString& content) {
        const QList<ClipboardItem> listed = entries();
        return std::any_of(listed.cbegin(), listed.cend(), [&content](const ClipboardItem& item) {
            return item.content == content;
        });
    }

    devserver::test::TempDir data;
    std::unique_ptr<devserver::test::DevServerProcess> server;
    QProcess secretCopy;
};

TEST_F(WaylandClipboard, CopiesInOtherProgramsReachTheServiceWithTheirType) {
    // Each pair is the copied text and the entryType the service must assign to it.
    const std::pair<const char*, const char*> copies[] = {
        {"https://example.org/page", "link"},
        {"two plain words", "text"},
    };
    for (const auto& [text, type] : copies) {
        run(QStringLiteral("wl-copy"), {QString::fromUtf8(text)});
        ASSERT_TRUE(waitUntil([&] { return serviceHas(QString::fromUtf8(text)); }, 10s)) << text;
        // first() is the newest entry, which is the one just copied, because entries() lists
        // newest first.
        EXPECT_EQ(entries().first().entryType, QLatin1String(type)) << text;
    }
}

TEST_F(WaylandClipboard, WhatAPasswordManagerMarksSecretIsNeverUploaded) {
    // TALLYHAND_TEST_SECRET_COPY comes from the build; the helper's first output is taken as the
    // sign that its copy is on offer.
    secretCopy.start(QStringLiteral(TALLYHAND_TEST_SECRET_COPY), {QStringLiteral("hunter2")});
    ASSERT_TRUE(secretCopy.waitForReadyRead(10000));
    ASSERT_TRUE(waitUntil([] { return Platform::get<Pasteboard>().isMarkedSecret(); }, 5s));
    // The next copy arrives: the poll has run past the secret one by then.
    run(QStringLiteral("wl-copy"), {QStringLiteral("after the secret")});
    ASSERT_TRUE(waitUntil([&] { return serviceHas(QStringLiteral("after the secret")); }, 10s));
    // Checked only after a later copy has arrived, so a missing secret means it was skipped and
    // not merely still pending.
    EXPECT_FALSE(serviceHas(QStringLiteral("hunter2")));
}

TEST_F(WaylandClipboard, AHugeCopiedTextIsNotReadWholeNorUploadedAndTheStatusSaysWhy) {
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--type"), QStringLiteral("text/plain")});
    ASSERT_TRUE(copy.waitForStarted());
    // 50 << 20 is 52,428,800 bytes (50 MiB), far above the 4 MB limit quoted in the status
    // message.
    copy.write(QByteArray(50 << 20, 'h'));
    copy.closeWriteChannel();
    ASSERT_TRUE(copy.waitForFinished(20000));
    ASSERT_TRUE(waitUntil([] { return Platform::get<Pasteboard>().hasOversizedText(); }, 10s));
    ASSERT_TRUE(waitUntil(
        [] {
            return AppState::shared().statusMessage() ==
                   QStringLiteral("Sync failed: the copied text is larger than 4 MB");
        },
        5s));
    // Oversized text is reported as no text at all, not as a truncated prefix.
    EXPECT_EQ(Platform::get<Pasteboard>().text(), std::nullopt);
    // Nothing reached the service, not even part of the text.
    EXPECT_TRUE(entries().isEmpty());
    // The next ordinary copy goes as usual.
    run(QStringLiteral("wl-copy"), {QStringLiteral("a short one")});
    ASSERT_TRUE(waitUntil([&] { return serviceHas(QStringLiteral("a short one")); }, 10s));
    // The oversized flag is cleared by the next copy of normal size.
    EXPECT_FALSE(Platform::get<Pasteboard>().hasOversizedText());
}

TEST_F(WaylandClipboard, APastedEntryIsOnTheClipboardForOthersAndNotUploadedAgain) {
    // The server is new for each test, so the manual entry must be the only one.
    ASSERT_TRUE(await(monitor().addManual(QStringLiteral("from the cloud"))));
    const QList<ClipboardItem> before = entries();
    ASSERT_EQ(before.size(), 1);

    monitor().pasteFromCloud(before.first());
    // The clipboard changes hands on the clipboard's own thread, a moment after the call.
    EXPECT_TRUE(waitUntil(
        [] {
            // --no-newline keeps wl-paste from appending a newline, so the output can be compared
            // exactly.
            return run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}) ==
                   QLatin1String("from the cloud");
        },
        5s));
    QTest::qWait(2500);  // two polls
    // Still one entry: the monitor saw its own paste on the clipboard and did not upload it as a
    // new copy.
    EXPECT_EQ(entries().size(), 1);
}

}  // namespace
