/*
 * Checks parseCommandLine against table-driven argument lists. Each valid list must give a Capture
 * action whose request matches the mode, clipboard flag, path and shutter expectation in its row.
 * Each invalid list must give Invalid with a single-line error that names the offending part. A
 * separate test pins that a help request takes priority over other flags, but not over text that
 * follows "--".
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

using namespace screencapture;

namespace {

// One row of the valid table. The name becomes the gtest parameter name through the lambda at the
// end of the instantiation, and the other fields are compared one by one with the parsed request.
struct ValidCase {
    const char* name;
    QStringList arguments;
    CaptureMode mode;
    bool toClipboard;
    QString path;
    bool shutter;  // the shutter sounds
};

// Makes gtest print only the case name when a row fails, instead of dumping the struct's bytes.
void PrintTo(const ValidCase& c, std::ostream* out) {
    *out << c.name;
}

class ValidArguments : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidArguments, describeTheCapture) {
    const ValidCase& c = GetParam();
    const CommandLine result = parseCommandLine(c.arguments);
    // ASSERT rather than EXPECT, because the request fields mean nothing unless the result is
    // Capture; on failure the parser's error text is shown.
    ASSERT_EQ(result.action, CommandLine::Action::Capture) << result.error.toStdString();
    EXPECT_EQ(result.request.mode, c.mode);
    EXPECT_EQ(result.request.toClipboard, c.toClipboard);
    EXPECT_EQ(result.request.path, c.path);
    // Shutter is compared through wantsShutterSound(), so the rows pin the derived decision rather
    // than a raw flag: both full-screen rows expect silence, even "-c" alone without "-x".
    EXPECT_EQ(result.request.wantsShutterSound(), c.shutter);
}

const QString kPath = QStringLiteral("/tmp/shot.png");

// The rows show that single-letter flags may be bundled ("-ci"), that giving neither -i nor -w
// means full screen, that -x silences area and window captures, that -w beats -i inside one
// bundle, and that "--" lets a path start with a dash.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ValidArguments,
    ::testing::Values(
        ValidCase{"areaToClipboard",
                  {QStringLiteral("-i"), QStringLiteral("-c")},
                  CaptureMode::Area,
                  true,
                  {},
                  true},
        ValidCase{"areaFlagsTogether", {QStringLiteral("-ci")}, CaptureMode::Area, true, {}, true},
        ValidCase{"fullScreenSilent",
                  {QStringLiteral("-x"), kPath},
                  CaptureMode::FullScreen,
                  false,
                  kPath,
                  false},
        ValidCase{"windowWithoutShadow",
                  {QStringLiteral("-w"), QStringLiteral("-o"), kPath},
                  CaptureMode::Window,
                  false,
                  kPath,
                  true},
        ValidCase{"windowWinsOverArea",
                  {QStringLiteral("-iw"), kPath},
                  CaptureMode::Window,
                  false,
                  kPath,
                  true},
        ValidCase{"fullScreenToClipboard",
                  {QStringLiteral("-c")},
                  CaptureMode::FullScreen,
                  true,
                  {},
                  false},
        ValidCase{"pathAfterDoubleDash",
                  {QStringLiteral("-x"), QStringLiteral("--"), QStringLiteral("-odd.png")},
                  CaptureMode::FullScreen,
                  false,
                  QStringLiteral("-odd.png"),
                  false},
        ValidCase{"areaSilent",
                  {QStringLiteral("-i"), QStringLiteral("-x"), QStringLiteral("-c")},
                  CaptureMode::Area,
                  true,
                  {},
                  false},
        ValidCase{"windowSilent",
                  {QStringLiteral("-wx"), kPath},
                  CaptureMode::Window,
                  false,
                  kPath,
                  false}),
    [](const auto& test) { return std::string(test.param.name); });

struct InvalidCase {
    const char* name;
    QStringList arguments;
    // A substring the error text must contain, usually the rejected argument itself, so the
    // message points at what to change.
    const char* errorMentions;
};

void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.name;
}

class InvalidArguments : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidArguments, areRefusedWithAOneLineReason) {
    const InvalidCase& c = GetParam();
    const CommandLine result = parseCommandLine(c.arguments);
    EXPECT_EQ(result.action, CommandLine::Action::Invalid);
    EXPECT_TRUE(result.error.contains(QLatin1String(c.errorMentions)))
        << result.error.toStdString();
    // The reason must stay on one line.
    EXPECT_FALSE(result.error.contains(QLatin1Char('\n')));
}

// The table shows that a path is required unless -c is given, that -c and a path cannot be
// combined, that a second path is named in the error, and that an empty path is refused as empty
// rather than as missing.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, InvalidArguments,
    ::testing::Values(
        InvalidCase{"nothing", {}, "file path"},
        InvalidCase{"unknownFlag", {QStringLiteral("-q"), kPath}, "-q"},
        InvalidCase{"unknownFlagAmongOthers", {QStringLiteral("-iqc")}, "-q"},
        InvalidCase{"unknownLongOption", {QStringLiteral("--area"), kPath}, "--area"},
        InvalidCase{"clipboardAndPath", {QStringLiteral("-c"), kPath}, "-c"},
        InvalidCase{"twoPaths", {QStringLiteral("-x"), kPath, QStringLiteral("b.png")}, "b.png"},
        InvalidCase{"emptyPath", {QStringLiteral("-x"), QString()}, "empty"},
        InvalidCase{
            "windowWithoutPath", {QStringLiteral("-w"), QStringLiteral("-o")}, "file path"}),
    [](const auto& test) { return std::string(test.param.name); });

// -h and --help win even next to an unknown flag such as -q, which on its own would make the
// result Invalid.
TEST(CommandLine, helpWinsOverEverythingElse) {
    EXPECT_EQ(parseCommandLine({QStringLiteral("-q"), QStringLiteral("--help")}).action,
              CommandLine::Action::Help);
    EXPECT_EQ(parseCommandLine({QStringLiteral("-x"), QStringLiteral("-h")}).action,
              CommandLine::Action::Help);
    // After "--" it is a file name.
    EXPECT_EQ(parseCommandLine({QStringLiteral("--"), QStringLiteral("-h")}).action,
              CommandLine::Action::Capture);
    EXPECT_TRUE(usageText().startsWith(QLatin1String("Usage: tallyhand-screencapture")));
}

}  // namespace
