/*
 * Tests how CommandLine turns program arguments into a kind (run, help, version or invalid), an
 * optional action, links and a request to send files. It also tests the message form handed to the
 * running program and the filtering of files to send. A parameter table covers parsing. Separate
 * tests check that message() and sendingFrom round-trip actions, links and files.
 * keepReadableFiles must make paths absolute against a given directory and report each file that
 * cannot be used. mkfifo from sys/stat.h creates the named pipe used by the last test.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shell/CommandLine.h"
#include "shell/ProgramActions.h"
#include "support/QtPrinters.h"

namespace {

// A row holds arguments and the expected outcome. error is a substring the parse error must
// contain, so the empty default matches any error or none. sending defaults to no file request.
struct LineCase {
    const char* name;
    QStringList arguments;
    CommandLine::Kind kind;
    std::optional<QString> action;
    QStringList links;
    const char* error = "";
    std::optional<CommandLine::Sending> sending = std::nullopt;
};

// Shows only the row's name in failure output.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineTable : public testing::TestWithParam<LineCase> {};

// Every result field is compared. Invalid rows must also have a non-empty error, because an empty
// expected substring alone would accept a missing one.
TEST_P(CommandLineTable, ParsesActionsLinksAndMistakes) {
    const LineCase& c = GetParam();
    const CommandLine line = CommandLine::parse(c.arguments);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.links, c.links);
    EXPECT_EQ(line.sending, c.sending);
    EXPECT_TRUE(line.error.contains(QLatin1String(c.error))) << line.error.toStdString();
    if (c.kind == CommandLine::Kind::invalid) {
        EXPECT_FALSE(line.error.isEmpty());
    }
}

using Kind = CommandLine::Kind;
using To = CommandLine::Sending::To;
// Link argument shared by the table and the message tests.
const QString kLink = QStringLiteral("quillnest://auth/callback?token=t");
// Builds a QStringList from UTF-8 literals to keep the table rows short.
QStringList args(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* item : list) {
        result.append(QString::fromUtf8(item));
    }
    return result;
}
// Designated initialisers name each field of Sending; folderId stays absent unless it is given.
CommandLine::Sending sending(To to, QStringList paths,
                             std::optional<QString> folderId = std::nullopt) {
    return {.to = to, .paths = std::move(paths), .folderId = std::move(folderId)};
}

// --help or -h wins even over an unknown option. --capture takes its mode from the next argument
// or after '='. A line allows only one action or file option, and an action cannot be paired with
// a link. A file option collects every plain argument, even ones before it, and after "--"
// option-like words such as "--show" are files too. --folder, in either form and at any position,
// applies only with --upload and needs an id. --drop and --upload each need at least one file.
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
                 "cannot be given together"},
        LineCase{"drop_files",
                 args({"--drop", "a.txt", "../b c.png"}),
                 Kind::run,
                 std::nullopt,
                 {},
                 "",
                 sending(To::drops, args({"a.txt", "../b c.png"}))},
        LineCase{"files_before_drop",
                 args({"a.txt", "--drop", "b.txt"}),
                 Kind::run,
                 std::nullopt,
                 {},
                 "",
                 sending(To::drops, args({"a.txt", "b.txt"}))},
        LineCase{"dash_file_after_double_dash",
                 args({"--drop", "--", "-odd.txt", "--show"}),
                 Kind::run,
                 std::nullopt,
                 {},
                 "",
                 sending(To::drops, args({"-odd.txt", "--show"}))},
        LineCase{"upload_to_root",
                 args({"--upload", "a.txt"}),
                 Kind::run,
                 std::nullopt,
                 {},
                 "",
                 sending(To::files, args({"a.txt"}))},
        LineCase{"upload_to_folder",
                 args({"--upload", "a.txt", "--folder", "f1", "b.txt"}),
                 Kind::run,
                 std::nullopt,
                 {},
                 "",
                 sending(To::files, args({"a.txt", "b.txt"}), QStringLiteral("f1"))},
        LineCase{"folder_equals_first",
                 args({"--folder=f1", "--upload", "a.txt"}),
                 Kind::run,
                 std::nullopt,
                 {},
                 "",
                 sending(To::files, args({"a.txt"}), QStringLiteral("f1"))},
        LineCase{"drop_without_files",
                 args({"--drop"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "--drop needs at least one file"},
        LineCase{"upload_without_files",
                 args({"--upload", "--folder", "f1"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "--upload needs at least one file"},
        LineCase{"folder_without_upload",
                 args({"--drop", "a.txt", "--folder", "f1"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "--folder goes with --upload"},
        LineCase{"folder_alone",
                 args({"--folder", "f1"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "--folder goes with --upload"},
        LineCase{"folder_without_id",
                 args({"--upload", "a.txt", "--folder"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "--folder needs a folder id"},
        LineCase{"drop_and_upload",
                 args({"--drop", "a.txt", "--upload", "b.txt"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "one action at a time"},
        LineCase{"drop_and_action",
                 args({"--record", "--drop", "a.txt"}),
                 Kind::invalid,
                 std::nullopt,
                 {},
                 "one action at a time"}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// For an action, message() is the word "action" followed by the action's name. For links it is
// just the links, and for no arguments it is empty.
TEST(CommandLine, TheMessageForTheRunningProgramNamesTheActionOrCarriesTheLinks) {
    EXPECT_EQ(CommandLine::parse(args({"--capture", "screen"})).message(),
              (QStringList{QStringLiteral("action"), ProgramActions::kCaptureScreen}));
    EXPECT_EQ(CommandLine::parse({kLink}).message(), QStringList{kLink});
    EXPECT_EQ(CommandLine::parse({}).message(), QStringList());
}

// Each Sending must survive message() and sendingFrom unchanged, including a path and a folder id
// that contain '='. Link and action messages yield no sending. A received drop keeps its absolute
// paths and leaves out a relative one.
TEST(CommandLine, TheRunningProgramReadsTheFilesBackFromTheMessage) {
    const CommandLine::Sending cases[] = {
        sending(To::drops, args({"/a.txt", "/tmp/folder=x"})),
        sending(To::files, args({"/a.txt"})),
        sending(To::files, args({"/a.txt", "/b.txt"}), QStringLiteral("f=1")),
    };
    for (const CommandLine::Sending& sent : cases) {
        // A default CommandLine with only sending set yields the message for those files.
        CommandLine line;
        line.sending = sent;
        EXPECT_EQ(CommandLine::sendingFrom(line.message()), sent)
            << line.message().join(u' ').toStdString();
    }
    EXPECT_EQ(CommandLine::sendingFrom({kLink}), std::nullopt);
    EXPECT_EQ(CommandLine::sendingFrom(args({"action", "show"})), std::nullopt);
    // A relative path would mean another file here: it is not taken.
    EXPECT_EQ(CommandLine::sendingFrom(args({"drop", "a.txt", "/b.txt"})),
              sending(To::drops, args({"/b.txt"})));
}

// Builds a temporary directory holding a regular file, a subfolder and a named pipe. It then
// parses relative names plus an absolute path that passes through "sub/..". Against that
// directory, here.txt and the absolute path resolve to the same clean path, and both copies are
// kept. The missing file, the folder, the pipe and the name with a line break are dropped, each
// reported with its own reason in argument order.
TEST(CommandLine, FilesToSendAreMadeAbsoluteAndThoseThatCannotBeReadAreNamed) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("here.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Opening a pipe would wait for a writer for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600),
              0);

    CommandLine line = CommandLine::parse({QStringLiteral("--drop"), QStringLiteral("here.txt"),
                                           QStringLiteral("missing.txt"), QStringLiteral("sub"),
                                           QStringLiteral("pipe"), QStringLiteral("line\nbreak"),
                                           dir.filePath(QStringLiteral("sub/../here.txt"))});
    // Returns the problem lines and rewrites line.sending->paths in place to the usable absolute
    // paths.
    const QStringList problems = line.keepReadableFiles(dir.path());
    const QString here = dir.filePath(QStringLiteral("here.txt"));
    ASSERT_TRUE(line.sending.has_value());
    EXPECT_EQ(line.sending->paths, (QStringList{here, here}));
    EXPECT_EQ(problems,
              (QStringList{QStringLiteral("cannot read missing.txt: No such file or directory"),
                           QStringLiteral("cannot read sub: it is a folder"),
                           QStringLiteral("cannot read pipe: not a regular file"),
                           QStringLiteral("cannot read line\nbreak: its name has a line break")}));
}

}  // namespace
