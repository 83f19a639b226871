/*
 * Puts the app's tray icon in a real XEmbed tray and clicks it with xdotool to check that the
 * click brings the main window back. SetUp starts trayer and waits for Qt to see a tray before
 * installing the QtStatusItem, so the icon has a tray to go into; TearDown stops trayer before the
 * shell fixture tears down.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSystemTrayIcon>

#include "platform/linux/QtStatusItem.h"
#include "support/Await.h"

#include "../shell/ShellFixture.h"

namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

// trayer: a small XEmbed tray in the top right corner of the screen.
class TrayDesktop : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        trayer.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        ASSERT_TRUE(trayer.waitForStarted(5000));
        // trayer needs a moment after starting before Qt reports a tray; the status item is
        // installed only after that.
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s));
        Platform::install<StatusItem>(tray);
    }

    void TearDown() override {
        trayer.terminate();
        trayer.waitForFinished(5000);
        ShellFixture::TearDown();
    }

    QProcess trayer;
    std::shared_ptr<QtStatusItem> tray = std::make_shared<QtStatusItem>();
};

TEST_F(TrayDesktop, TheIconSitsInTheTrayAndAClickShowsTheMainWindow) {
    launch();
    QWidget& main = app->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return main.isVisible(); }));
    // Closing the window first means only the tray click can make it visible again.
    main.close();

    // A zero width means the tray has not placed the icon yet, so there is nowhere to click.
    ASSERT_TRUE(waitUntil([&] { return tray->geometry().width() > 0; }, 10s));
    // The tray places the icon a moment before it passes clicks on to it: click again until then.
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        const QPoint centre = tray->geometry().center();
        ASSERT_EQ(QProcess::execute(
                      QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(centre.x()),
                       QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}),
                  0);
        shown = waitUntil([&] { return main.isVisible(); }, 500ms);
    }
    EXPECT_TRUE(shown);
}

}  // namespace
