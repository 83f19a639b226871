#include <optional>

#include <gtest/gtest.h>

#include "shell/GlobalShortcuts.h"
#include "shell/ProgramActions.h"
#include "support/FakeKeyMonitor.h"

#include "ShellFixture.h"

namespace {

using Modifier = KeyMonitor::Modifier;
using Modifiers = KeyMonitor::Modifiers;

constexpr Modifiers kSuperShift = Modifiers(Modifier::super) | Modifier::shift;

struct KeyCase {
    const char* name;
    quint32 keyCode;
    Modifiers modifiers;
    std::optional<QString> action;
};
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortcutTable : public testing::TestWithParam<KeyCase> {};

TEST_P(ShortcutTable, MapsPhysicalKeysWithSuperAndShift) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(GlobalShortcuts::actionFor(c.keyCode, c.modifiers), c.action);
}

INSTANTIATE_TEST_SUITE_P(
    GlobalShortcuts, ShortcutTable,
    testing::Values(
        KeyCase{"super_shift_s", 39, kSuperShift, ProgramActions::kCaptureArea},
        KeyCase{"super_shift_r", 27, kSuperShift, ProgramActions::kRecord},
        KeyCase{"super_shift_c", 54, kSuperShift, ProgramActions::kSyncClipboard},
        KeyCase{"super_shift_alt_s", 39, kSuperShift | Modifier::alt, ProgramActions::kCaptureArea},
        KeyCase{"super_shift_ctrl_alt_c", 54, kSuperShift | Modifier::control | Modifier::alt,
                ProgramActions::kSyncClipboard},
        KeyCase{"super_s", 39, Modifiers(Modifier::super), std::nullopt},
        KeyCase{"ctrl_shift_s", 39, Modifiers(Modifier::control) | Modifier::shift, std::nullopt},
        KeyCase{"shift_s", 39, Modifiers(Modifier::shift), std::nullopt},
        KeyCase{"super_shift_other_key", 40, kSuperShift, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& row) { return std::string(row.param.name); });

TEST(GlobalShortcuts, RecordingShortcutStartsThenStops) {
    ServiceLog services;
    ProgramActions actions(services.bind(), {});
    FakeKeyMonitor monitor;
    GlobalShortcuts shortcuts(actions);
    shortcuts.registerWith(monitor);
    EXPECT_EQ(monitor.grabs, QList<QList<KeyMonitor::Chord>>{GlobalShortcuts::chords()});

    monitor.press(GlobalShortcuts::kKeyR, kSuperShift);
    monitor.press(GlobalShortcuts::kKeyR, kSuperShift);
    monitor.press(GlobalShortcuts::kKeyS, kSuperShift);
    monitor.press(GlobalShortcuts::kKeyC, kSuperShift);
    EXPECT_EQ(services.calls,
              (QStringList{QStringLiteral("startRecording"), QStringLiteral("stopRecording"),
                           QStringLiteral("screenshot"), QStringLiteral("syncClipboard")}));
}

}  // namespace
