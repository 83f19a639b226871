/*
 * Checks how GlobalShortcuts connects program actions to two kinds of desktop shortcut backends.
 * On the key-grab path, a fake key monitor sits behind KeyGrabShortcuts, and a ServiceLog records
 * each service call ProgramActions makes. A table of key presses checks which chords run an
 * action. Other tests check the chords grabbed, the trigger text, recording toggling, and that a
 * desktop which binds shortcuts itself gets five and runs only its own.
 */
#include <optional>

#include <gtest/gtest.h>

#include "platform/linux/KeyGrabShortcuts.h"
#include "shell/GlobalShortcuts.h"
#include "shell/ProgramActions.h"
#include "support/FakeDesktopShortcuts.h"
#include "support/FakeKeyMonitor.h"

#include "ShellFixture.h"

namespace {

using Modifier = KeyMonitor::Modifier;
using Modifiers = KeyMonitor::Modifiers;
using Chord = KeyMonitor::Chord;

// Super together with Shift, the base of every grabbed chord.
constexpr Modifiers kSuperShift = Modifiers(Modifier::super) | Modifier::shift;

// The shortcuts taken on the keys (X11), as the program wires them.
struct KeyGrabbed {
    ServiceLog services;
    // Members initialise in declaration order: the monitor comes before the KeyGrabShortcuts that
    // takes it, and the actions come before the GlobalShortcuts built on them.
    ProgramActions actions{services.bind(), {}};
    std::shared_ptr<FakeKeyMonitor> monitor = std::make_shared<FakeKeyMonitor>();
    KeyGrabShortcuts desktop{monitor};
    GlobalShortcuts shortcuts{actions};

    // Registering in the constructor means the grabs are already taken when a test starts pressing
    // keys.
    KeyGrabbed() { shortcuts.registerWith(desktop); }
};

// One row of the shortcut table. The name doubles as the test's name, and a call of nullopt means
// the press must lead to no call.
struct KeyCase {
    const char* name;
    quint32 keyCode;
    Modifiers modifiers;
    std::optional<QString> call;  // the service call the press leads to
};
// gtest prints a parameter with this on failure, so a failing row shows its name instead of raw
// bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortcutTable : public testing::TestWithParam<KeyCase> {};

// Extra Alt or Control on top of Super+Shift still fires. Dropping either Super or Shift, or
// pressing the other key code, fires nothing.
TEST_P(ShortcutTable, PhysicalKeysWithAtLeastSuperAndShiftRunTheirAction) {
    const KeyCase& c = GetParam();
    KeyGrabbed grabbed;
    grabbed.monitor->press(c.keyCode, c.modifiers);
    EXPECT_EQ(grabbed.services.calls, c.call ? QStringList{*c.call} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    GlobalShortcuts, ShortcutTable,
    testing::Values(
        KeyCase{"super_shift_s", 39, kSuperShift, QStringLiteral("screenshot")},
        KeyCase{"super_shift_r", 27, kSuperShift, QStringLiteral("startRecording")},
        KeyCase{"super_shift_c", 54, kSuperShift, QStringLiteral("syncClipboard")},
        KeyCase{"super_shift_alt_s", 39, kSuperShift | Modifier::alt, QStringLiteral("screenshot")},
        KeyCase{"super_shift_ctrl_alt_c", 54, kSuperShift | Modifier::control | Modifier::alt,
                QStringLiteral("syncClipboard")},
        KeyCase{"super_s", 39, Modifiers(Modifier::super), std::nullopt},
        KeyCase{"ctrl_shift_s", 39, Modifiers(Modifier::control) | Modifier::shift, std::nullopt},
        KeyCase{"shift_s", 39, Modifiers(Modifier::shift), std::nullopt},
        KeyCase{"super_shift_other_key", 40, kSuperShift, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST(GlobalShortcuts, OnTheKeysExactlyTheThreeChordsAreTakenAndRecordingStartsThenStops) {
    KeyGrabbed grabbed;
    // All three chords arrive in a single grab call, as one list.
    EXPECT_EQ(grabbed.monitor->grabs,
              (QList<QList<Chord>>{{Chord{GlobalShortcuts::kKeyS, kSuperShift},
                                    Chord{GlobalShortcuts::kKeyR, kSuperShift},
                                    Chord{GlobalShortcuts::kKeyC, kSuperShift}}}));
    EXPECT_EQ(grabbed.desktop.trigger(ProgramActions::kCaptureArea),
              QStringLiteral("Super+Shift+S"));
    // Capture screen has no chord on this path, so its trigger text is empty.
    EXPECT_EQ(grabbed.desktop.trigger(ProgramActions::kCaptureScreen), QString());

    grabbed.monitor->press(GlobalShortcuts::kKeyR, kSuperShift);
    // A second press of the same chord stops the recording the first one started.
    grabbed.monitor->press(GlobalShortcuts::kKeyR, kSuperShift);
    EXPECT_EQ(grabbed.services.calls,
              (QStringList{QStringLiteral("startRecording"), QStringLiteral("stopRecording")}));
}

TEST(GlobalShortcuts, ADesktopThatBindsShortcutsGetsAllFiveAndRunsWhatItActivates) {
    ServiceLog services;
    ProgramActions actions(services.bind(), {});
    FakeDesktopShortcuts desktop;
    GlobalShortcuts shortcuts(actions);
    shortcuts.registerWith(desktop);
    // All five shortcuts are handed over in one bind, in this order.
    ASSERT_EQ(desktop.binds.size(), 1);
    QStringList ids;
    for (const DesktopShortcuts::Shortcut& shortcut : desktop.binds[0]) {
        ids.append(shortcut.id);
    }
    EXPECT_EQ(ids, (QStringList{ProgramActions::kCaptureArea, ProgramActions::kRecord,
                                ProgramActions::kSyncClipboard, ProgramActions::kCaptureScreen,
                                ProgramActions::kCaptureWindow}));

    desktop.activate(ProgramActions::kCaptureScreen);
    // An unknown id, and an action with no shortcut of ours, are both ignored; only capture screen
    // reaches the services.
    desktop.activate(QStringLiteral("not-ours"));
    desktop.activate(ProgramActions::kQuit);  // an action, but no shortcut of ours
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("fullScreen")});
}

}  // namespace
