/*
 * Checks the X11 global shortcut grabs on a real X display, pressing keys through xdotool. The
 * fixture registers GlobalShortcuts through KeyGrabShortcuts on an X11KeyGrabs monitor and records
 * the service calls its ProgramActions make. An ignored press leaves no trace, so every press is
 * followed by Super+Shift+C, whose syncClipboard call shows that the earlier keys were handled.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#include "platform/linux/KeyGrabShortcuts.h"
#include "platform/linux/X11KeyGrabs.h"
#include "shell/GlobalShortcuts.h"
#include "shell/ProgramActions.h"
#include "support/Await.h"

#include "../shell/ShellFixture.h"

namespace {

using testing_support::waitUntil;
using Chord = KeyMonitor::Chord;

// Through XTEST, as a real keyboard would.
void press(const char* keys) {
    // The helper returns void, so a failed ASSERT here ends only this helper and not the test.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QString::fromLatin1(keys)}),
              0);
}

const KeyMonitor::Modifiers kSuperShift =
    KeyMonitor::Modifiers(KeyMonitor::Modifier::super) | KeyMonitor::Modifier::shift;

class KeyMonitorDesktop : public testing::Test {
protected:
    void SetUp() override {
        // Stops at once without an X display, and requires every chord to have been granted.
        ASSERT_TRUE(monitor->isAvailable()) << "no X display";
        shortcuts.registerWith(*desktop);
        ASSERT_TRUE(monitor->refused().isEmpty());
    }

    // Presses `keys`, then Super+Shift+C, and returns once that sync arrived: whatever the keys
    // before it did has been handled by then.
    void pressThenSettle(const char* keys) {
        const qsizetype syncs = services.calls.count(QStringLiteral("syncClipboard"));
        press(keys);
        press("super+shift+c");
        ASSERT_TRUE(waitUntil(
            [&] { return services.calls.count(QStringLiteral("syncClipboard")) > syncs; }));
        // Drops the sync call again so services.calls holds only what the tested keys caused.
        services.calls.removeLast();
    }

    std::shared_ptr<X11KeyGrabs> monitor = std::make_shared<X11KeyGrabs>();
    std::unique_ptr<KeyGrabShortcuts> desktop = std::make_unique<KeyGrabShortcuts>(monitor);
    ServiceLog services;
    ProgramActions actions{services.bind(), {}};
    GlobalShortcuts shortcuts{actions};
};

TEST_F(KeyMonitorDesktop, ExactlyTheThreeChordsFireWhateverTheLockKeys) {
    // Only the exact Super+Shift+S may fire: an added Alt, a missing modifier or a different
    // modifier must not.
    pressThenSettle("super+shift+s");
    pressThenSettle("super+shift+alt+s");
    pressThenSettle("super+s");
    pressThenSettle("ctrl+shift+s");
    pressThenSettle("s");
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("screenshot")});

    services.calls.clear();
    // Super+Shift+R must fire with Caps Lock on and then with Num Lock on, giving a start and then
    // a stop; each lock is switched off again afterwards.
    press("Caps_Lock");
    pressThenSettle("super+shift+r");
    press("Caps_Lock");
    press("Num_Lock");
    pressThenSettle("super+shift+r");
    press("Num_Lock");
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("startRecording"), QStringLiteral("stopRecording")}));
}

TEST_F(KeyMonitorDesktop, ShortcutsWorkWhileOurOwnWindowIsActive) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // Waits until this process is active, so the chord below is pressed while our own window has
    // focus.
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    pressThenSettle("super+shift+s");
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("screenshot")});
}

TEST_F(KeyMonitorDesktop, AChordAnotherProgramHoldsIsReportedAndOursAreReleasedWithTheMonitor) {
    // Ours are taken: another program cannot have them while the monitor lives.
    X11KeyGrabs other;
    // While our monitor holds the chord, another client's grab of it is refused.
    other.grab({Chord{GlobalShortcuts::kKeyS, kSuperShift}});
    EXPECT_EQ(other.refused(), (QList<Chord>{Chord{GlobalShortcuts::kKeyS, kSuperShift}}));

    // KeyGrabShortcuts holds a shared_ptr to the monitor, so both must be destroyed before our
    // grabs are released.
    desktop.reset();
    monitor.reset();
    other.grab({Chord{GlobalShortcuts::kKeyS, kSuperShift}});
    EXPECT_TRUE(other.refused().isEmpty());

    // Now the other program holds Super+Shift+S: a new start of ours reports it and takes the
    // other two.
    X11KeyGrabs ours;
    QList<Chord> chords;
    // Grabs the preferred chord of each shortcut that has one; only Super+Shift+S, now held
    // elsewhere, is refused.
    for (const DesktopShortcuts::Shortcut& shortcut : GlobalShortcuts::shortcuts()) {
        if (shortcut.preferred) {
            chords.append(shortcut.preferred->chord);
        }
    }
    ours.grab(chords);
    EXPECT_EQ(ours.refused(), (QList<Chord>{Chord{GlobalShortcuts::kKeyS, kSuperShift}}));
}

}  // namespace
