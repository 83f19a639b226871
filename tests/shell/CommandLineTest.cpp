#include <gtest/gtest.h>

#include "shell/CommandLine.h"
#include "shell/ProgramActions.h"
#include "support/QtPrinters.h"

namespace {

struct LineCase {
    const char* name;
    QStringList arguments;
    CommandLine::Kind kind;
    std::optional<QString> action;
    QStringList links;
    const char* error = "";
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineTable : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ParsesActionsLinksAndMistakes) {
    const LineCase& c = GetParam();
    const CommandLine line = CommandLine::parse(c.arguments);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.links, c.links);
    EXPECT_TRUE(line.error.contains(QLatin1String(c.error))) << line.error.toStdString();
    if (c.kind == CommandLine::Kind::invalid) {
        EXPECT_FALSE(line.error.isEmpty());
    }
}

using Kind = CommandLine::Kind;
const QString kLink = QStringLiteral("quillnest://auth/callback?token=t");
QStringList args(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* item : list) {
        result.append(QString::fromUtf8(item));
    }
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineTable,
    testing::Values(
        LineCase{"nothing", {}, Kind::run, std::nullopt, {}},
        LineCase{"link", {kLink}, Kind::run, std::nullopt, {kLink}},
        LineCase{"capture_area",
                 args({"--capture", "area"}),
                 Kind::run,
                 ProgramActions::kCaptureArea,
                 {}},
        LineCase{"capture_screen",
                 args({"--capture", "screen"}),
                 Kind::run,
                 ProgramActions::kCaptureScreen,
                 {}},
        LineCase{"capture_window_equals",
                 args({"--capture=window"}),
                 Kind::run,
                 ProgramActions::kCaptureWindow,
                 {}},
        LineCase{"record", args({"--record"}), Kind::run, ProgramActions::kRecord, {}},
        LineCase{"sync", args({"--sync-clipboard"}), Kind::run, ProgramActions::kSyncClipboard, {}},
        LineCase{"show", args({"--show"}), Kind::run, ProgramActions::kShow, {}},
        LineCase{
            "preferences", args({"--preferences"}), Kind::run, ProgramActions::kPreferences, {}},
        LineCase{"quit", args({"--quit"}), Kind::run, ProgramActions::kQuit, {}},
        LineCase{"help_wins", args({"--bogus", "--help"}), Kind::help, std::nullopt, {}},
        LineCase{"short_help", args({"-h"}), Kind::help, std::nullopt, {}},
        LineCase{"version", args({"--version"}), Kind::version, std::nullopt, {}},
        LineCase{"unknown_option",
                 args({"--bogus"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "unknown option '--bogus'"},
        LineCase{"unknown_mode",
                 args({"--capture", "desk"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "unknown capture mode 'desk'"},
        LineCase{
            "missing_mode", args({"--capture"}), Kind::invalid, std::nullopt, {}, "needs a mode"},
        LineCase{"two_actions",
                 args({"--record", "--show"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "one action at a time"},
        LineCase{"action_and_link",
                 {QStringLiteral("--show"), kLink},
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "cannot be given together"}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

TEST(CommandLine, TheMessageForTheRunningProgramNamesTheActionOrCarriesTheLinks) {
    EXPECT_EQ(CommandLine::parse(args({"--capture", "screen"})).message(),
              (QStringList{QStringLiteral("action"), ProgramActions::kCaptureScreen}));
    EXPECT_EQ(CommandLine::parse({kLink}).message(), QStringList{kLink});
    EXPECT_EQ(CommandLine::parse({}).message(), QStringList());
}

}  // namespace
