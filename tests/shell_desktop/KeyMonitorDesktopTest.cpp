#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#include "platform/linux/XRecordKeyMonitor.h"
#include "shell/GlobalShortcuts.h"
#include "shell/ProgramActions.h"
#include "support/Await.h"

#include "../shell/ShellFixture.h"

namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

// Through XTEST, as a real keyboard would: XRecord sees these (it does not see XSendEvent).
void press(const char* keys) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QString::fromLatin1(keys)}),
              0);
}

class KeyMonitorDesktop : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(monitor.isAvailable()) << "no X display with RECORD";
        shortcuts.registerWith(monitor);
        QObject::connect(&monitor, &KeyMonitor::keyPressed, &barrier,
                         [this](quint32 keyCode) { lastKey = keyCode; });
        // The recording starts on its own thread: press a key that is no shortcut until the
        // monitor sees it.
        ASSERT_TRUE(waitUntil(
            [&] {
                press("c");
                return waitUntil([&] { return lastKey == GlobalShortcuts::kKeyC; }, 300ms);
            },
            10s));
    }

    // Presses `keys` and then the C key alone; returns once the monitor has seen that C, so
    // every shortcut before it has been handled.
    void pressThenSettle(const char* keys) {
        lastKey = 0;
        press(keys);
        press("c");
        ASSERT_TRUE(waitUntil([&] { return lastKey == GlobalShortcuts::kKeyC; }));
    }

    XRecordKeyMonitor monitor;
    ServiceLog services;
    ProgramActions actions{services.bind(), {}, [] { return true; }};
    GlobalShortcuts shortcuts{actions};
    QObject barrier;
    quint32 lastKey = 0;
};

TEST_F(KeyMonitorDesktop, ShortcutsFireOnSuperShiftWhateverElseIsHeld) {
    pressThenSettle("super+shift+s");
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("screenshot")});
    pressThenSettle("super+shift+alt+s");
    pressThenSettle("super+s");
    pressThenSettle("ctrl+shift+s");
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("screenshot"), QStringLiteral("screenshot")}));

    services.calls.clear();
    pressThenSettle("super+shift+r");
    pressThenSettle("super+shift+r");
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("startRecording"), QStringLiteral("stopRecording")}));
}

TEST_F(KeyMonitorDesktop, ShortcutsDoNothingWhileOurWindowIsActive) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    pressThenSettle("super+shift+s");
    EXPECT_TRUE(services.calls.isEmpty());
}

}  // namespace
