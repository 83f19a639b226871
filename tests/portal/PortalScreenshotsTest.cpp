/*
 * Drives the capture service's full-screen and window screenshots through PortalScreenshots
 * against a FakePortal on a private D-Bus. Each test scripts the portal's answer for the
 * interactive flag it is asked with. The fixture installs the portal implementation and accepts
 * uploads, so a successful answer ends in a POST to the upload route and a status message. Tests
 * then check the options the portal saw, the file bytes in the upload form, that the portal's file
 * was moved away, and the status text for each way of getting no picture.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "CaptureFixture.h"
#include "FakePortal.h"
#include "platform/linux/PortalScreenshots.h"
#include "support/PrivateBus.h"

namespace capture_testing {
namespace {

// The capture service with the Wayland screenshots, against a fake portal (or none).
class PortalScreenshotsTest : public CaptureFixture {
protected:
    void SetUp() override {
        // An ASSERT in SetUp returns from it at once, so when the private bus is missing the base
        // setup and the install below never run.
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        CaptureFixture::SetUp();
        // Installed after the base setup, so every test here gets its screenshots from the portal.
        Platform::install<Screenshots>(std::make_shared<PortalScreenshots>());
        acceptUploads();
    }

    // What a portal back-end leaves: a PNG in a folder of its own, named by a file URI.
    FakePortal::Answer written() {
        // portalFolder is one temporary folder per test, so repeated answers in one test write to
        // the same path.
        const QString path = portalFolder.filePath(QStringLiteral("Screenshot.png"));
        writeFile(path, screenshot);
        return {0, {{QStringLiteral("uri"), QUrl::fromLocalFile(path).toString()}}};
    }

    // True only once the fake back-end has seen the upload request.
    bool uploaded() const { return backend.targets().contains("POST /captures/upload"); }

    PrivateBus bus;
    QTemporaryDir portalFolder;
    // A 9x4 PNG whose exact bytes must come back in the upload.
    QByteArray screenshot = pngBytes(9, 4);
};

TEST_F(PortalScreenshotsTest, TheWholeScreenIsTakenWithoutAskingAndItsFileBecomesOurs) {
    FakePortal portal(bus.address);
    // The flag is ignored, so whichever way the service asks, it gets a file.
    portal.screenshot = [this](bool) { return written(); };
    await(service.captureFullScreen());

    ASSERT_EQ(portal.screenshotCalls.size(), 1);
    // A full-screen capture first asks without the desktop's dialog.
    EXPECT_FALSE(portal.screenshotCalls[0].value(QStringLiteral("interactive")).toBool());
    ASSERT_TRUE(uploaded());
    QByteArray sent;
    // Only form parts with a filename carry file data; plain fields add nothing, so sent is the
    // file content alone.
    for (const testing_support::FormPart& part : backend.formParts(0)) {
        sent += part.filename.isEmpty() ? QByteArray() : part.data;
    }
    EXPECT_EQ(sent, screenshot);
    // Moved away at once: a back-end that writes the same path next time cannot overwrite it.
    EXPECT_FALSE(QFile::exists(portalFolder.filePath(QStringLiteral("Screenshot.png"))));
    EXPECT_EQ(status(), QStringLiteral("Screenshot uploaded!"));
}

TEST_F(PortalScreenshotsTest, AWindowIsPickedInTheDesktopsOwnDialog) {
    FakePortal portal(bus.address);
    portal.screenshot = [this](bool) { return written(); };
    await(service.captureWindow());

    ASSERT_EQ(portal.screenshotCalls.size(), 1);
    EXPECT_TRUE(portal.screenshotCalls[0].value(QStringLiteral("interactive")).toBool());
    EXPECT_TRUE(uploaded());
}

TEST_F(PortalScreenshotsTest, ADesktopThatOnlyAllowsItsDialogGetsAskedThroughIt) {
    FakePortal portal(bus.address);
    portal.screenshot = [this](bool interactive) {
        // Code 2 refuses the non-interactive request, and only the interactive one yields a file.
        return interactive ? written() : FakePortal::Answer{2, {}};
    };
    await(service.captureFullScreen());

    // Two calls: the refused non-interactive one, then the retry through the dialog.
    ASSERT_EQ(portal.screenshotCalls.size(), 2);
    EXPECT_TRUE(portal.screenshotCalls[1].value(QStringLiteral("interactive")).toBool());
    EXPECT_TRUE(uploaded());
}

TEST_F(PortalScreenshotsTest, NoPortalOrNoScreenshotSaysWhyAndUploadsNothing) {
    struct Case {
        const char* name;
        bool portalRuns;
        FakePortal::Answer answer;
        QString says;
    };
    // Code 1 reads as cancelled and code 2 as refused; code 0 without a "uri" result also reads as
    // refused.
    const Case cases[] = {
        {"no portal", false, {}, PortalScreenshots::kNoPortal},
        {"cancelled", true, {1, {}}, PortalScreenshots::kCancelled},
        {"refused", true, {2, {}}, PortalScreenshots::kRefused},
        {"no file", true, {0, {}}, PortalScreenshots::kRefused},
    };
    for (const Case& c : cases) {
        // In the "no portal" case no FakePortal exists on the bus; otherwise each portal is
        // destroyed at the end of its iteration.
        std::unique_ptr<FakePortal> portal;
        if (c.portalRuns) {
            portal = std::make_unique<FakePortal>(bus.address);
            // Capturing c by reference holds because the portal never outlives this iteration.
            portal->screenshot = [&c](bool) { return c.answer; };
        }
        // Cleared so each case's check sees only the message its own capture set.
        AppState::shared().setStatusMessage(std::nullopt);
        await(service.captureFullScreen());
        EXPECT_EQ(status(), c.says) << c.name;
    }
    // Checked once after all cases: none of them may have uploaded.
    EXPECT_FALSE(uploaded());
}

}  // namespace
}  // namespace capture_testing
