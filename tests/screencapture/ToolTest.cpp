/*
 * Runs the built screen-capture executable as a child process and checks its exit codes, stderr
 * and outputs. Argument and no-display tests run it directly. The ToolOnXvfb fixture starts a
 * virtual X desktop, shows noise windows on it, drives the interactive overlay with xdotool, and
 * compares the written or pasted PNG with the desktop's own screen image. Interactive tests keep
 * one order: startInteractive launches the tool in the shared QProcess and waits for its overlay,
 * drive sends input, and finishInteractive collects the exit code and stderr. Exit codes checked
 * here are 0 for success, 1 for cancel, 2 for bad arguments and 3 for display or write failure.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "XvfbDesktop.h"

namespace {

// The executable path comes from the SCREENCAPTURE_TOOL macro defined at build time.
const QString kTool = QStringLiteral(SCREENCAPTURE_TOOL);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to completion with the given environment. On timeout it kills the child, waits
// for it, and returns exit code -1 with "timed out" as stderr. An abnormal exit also yields -1, so
// any test expecting 0 to 3 fails in both cases.
ProcessResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, int timeoutMs = 20000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = "timed out";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Distinct pixels everywhere, so a capture shifted by one pixel does not compare equal.
QImage noise(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = random.generate() | 0xff000000;
        }
    }
    return image;
}

// True only for exactly one newline-terminated line that starts with the program-name prefix
// followed by ": ".
bool isOneErrorLine(const QByteArray& err) {
    return err.startsWith("tallyhand-screencapture: ") && err.count('\n') == 1 &&
           err.endsWith('\n');
}

// The process is gone or a zombie nobody reaps (the detached server's parent has exited).
bool processEnded(uint32_t pid) {
    // Reading /proc/<pid>/stat fails once the process is gone. Otherwise the state letter follows
    // ") " after the command name, and lastIndexOf is used because the name inside the parentheses
    // may itself contain ')'. A 'Z' state counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray fields = stat.readAll();
    const qsizetype afterName = fields.lastIndexOf(')');
    return afterName >= 0 && fields.mid(afterName + 2, 1) == "Z";
}

template <typename Condition>
bool waitFor(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

TEST(ToolArguments, badArgumentsExitTwoWithOneLineAndWriteNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    // Each list is refused before any capture is attempted. The final isEmpty check proves that
    // none of them created shot.png or other.png.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("-q"), path},
        {QStringLiteral("-c"), path},
        {QStringLiteral("-x"), path, dir.filePath(QStringLiteral("other.png"))},
        {QStringLiteral("--window"), path},
    };
    for (const QStringList& arguments : cases) {
        const ProcessResult result =
            run(kTool, arguments, QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(result.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(isOneErrorLine(result.err)) << result.err.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(ToolArguments, helpPrintsTheUsage) {
    // An empty environment has no DISPLAY, which shows that --help needs no X connection. The
    // usage text goes to stdout with exit 0.
    const ProcessResult result = run(kTool, {QStringLiteral("--help")}, {});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("Usage: tallyhand-screencapture")) << result.out.data();
}

TEST(ToolWithoutDisplay, saysSoInOneLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    // Covers a missing DISPLAY and one naming a display nothing listens on. Both must give exit 3
    // and the same message, for a file capture and a clipboard capture alike.
    QProcessEnvironment unset = QProcessEnvironment::systemEnvironment();
    unset.remove(QStringLiteral("DISPLAY"));
    QProcessEnvironment unreachable = unset;
    unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));

    for (const QProcessEnvironment& environment : {unset, unreachable}) {
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("-x"), path},
              QStringList{QStringLiteral("-i"), QStringLiteral("-c")}}) {
            const ProcessResult result = run(kTool, arguments, environment);
            EXPECT_EQ(result.exitCode, 3);
            EXPECT_TRUE(isOneErrorLine(result.err)) << result.err.toStdString();
            EXPECT_TRUE(result.err.contains("no X display")) << result.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(path));
}

class ToolOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        // Every fixture test needs the virtual desktop, so a failed start stops the test and
        // reports the desktop's reason.
        ASSERT_TRUE(desktop.startError().isEmpty()) << qPrintable(desktop.startError());
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Keeps the desktop's environment, including its DISPLAY, and adds QT_SCALE_FACTOR so the
    // tool's UI can run at another device-pixel scale.
    QProcessEnvironment environment(qreal scale = 1) const {
        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        return environment;
    }

    ProcessResult xdotool(const QStringList& arguments) {
        return run(QStringLiteral("xdotool"), arguments, desktop.environment());
    }

    // Starts an interactive capture and waits until its overlay takes input.
    void startInteractive(const QStringList& arguments, qreal scale = 1) {
        tool.setProcessEnvironment(environment(scale));
        tool.start(kTool, arguments);
        ASSERT_TRUE(tool.waitForStarted());
        // Ready when xdotool finds a window whose name exactly matches the overlay title, or when
        // the tool has already exited. The second case ends the wait early, and the assertion then
        // shows the tool's stderr.
        const bool ready = waitFor(
            [&] {
                return tool.state() != QProcess::Running ||
                       xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                QStringLiteral("^Tallyhand Screenshot$")})
                               .exitCode == 0;
            },
            15000);
        ASSERT_TRUE(ready && tool.state() == QProcess::Running)
            << tool.readAllStandardError().toStdString();
    }

    void drive(const QStringList& xdotoolArguments) {
        const ProcessResult result = xdotool(xdotoolArguments);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    }

    // Gives the tool 15 s to exit after the input. On timeout it kills the tool, records a failure
    // and returns -1. stderr is kept in toolErrors for the caller's failure messages.
    int finishInteractive() {
        if (!tool.waitForFinished(15000)) {
            tool.kill();
            tool.waitForFinished();
            ADD_FAILURE() << "the tool did not exit";
            return -1;
        }
        toolErrors = tool.readAllStandardError();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    XvfbDesktop desktop;
    QTemporaryDir dir;
    // One tool process per test, shared by startInteractive and finishInteractive.
    QProcess tool;
    QByteArray toolErrors;
};

TEST_F(ToolOnXvfb, fullScreenWritesWhatTheScreenShows) {
    // Two overlapping noise windows make any offset or crop visible. A 10-byte file already at the
    // target checks that the capture replaces it, and the final listing checks that no temporary
    // file stays in the folder.
    desktop.showWindow(QPoint(100, 80), noise(QSize(500, 300), 1));
    desktop.showWindow(QPoint(450, 250), noise(QSize(400, 350), 2));
    const QString shot = path("shot.png");
    QFile old(shot);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10, 'x'));
    old.close();

    const ProcessResult result = run(kTool, {QStringLiteral("-x"), shot}, desktop.environment());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    const ProcessResult identify =
        run(QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), shot}, desktop.environment());
    // identify reports the format and size; 1280x720 is the size this test expects for the whole
    // virtual screen.
    EXPECT_EQ(identify.out, "PNG 1280x720");
    EXPECT_EQ(QImage(shot).convertToFormat(QImage::Format_RGB32), desktop.screen());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("shot.png")});
}

TEST_F(ToolOnXvfb, fullScreenIntoAMissingFolderFailsWithThePath) {
    const QString shot = path("missing/shot.png");
    const ProcessResult result = run(kTool, {QStringLiteral("-x"), shot}, desktop.environment());
    // A write failure exits 3, and the message must contain the full target path.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(isOneErrorLine(result.err)) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(shot.toUtf8())) << result.err.toStdString();
}

struct AreaCase {
    const char* name;
    qreal scale;
    QPoint from;
    QPoint to;
    QRect expected;
};

void PrintTo(const AreaCase& c, std::ostream* out) {
    *out << c.name;
}

// Combines the desktop fixture with a parameter, so each row gets a fresh desktop and temporary
// folder.
class AreaToClipboard : public ToolOnXvfb, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaToClipboard, leavesTheDraggedPixelsOnTheClipboardAfterExit) {
    const AreaCase& c = GetParam();
    desktop.showWindow(QPoint(100, 100), noise(QSize(600, 400), 3));
    startInteractive({QStringLiteral("-i"), QStringLiteral("-c")}, c.scale);
    // The drag passes through the midpoint so the overlay sees motion between press and release,
    // not only the two ends.
    const QPoint middle = (c.from + c.to) / 2;
    drive({QStringLiteral("mousemove"), QString::number(c.from.x()), QString::number(c.from.y()),
           QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
           QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("mousemove"),
           QString::number(c.to.x()), QString::number(c.to.y()), QStringLiteral("mouseup"),
           QStringLiteral("1")});
    ASSERT_EQ(finishInteractive(), 0) << toolErrors.toStdString();
    EXPECT_TRUE(toolErrors.isEmpty()) << toolErrors.toStdString();

    // The tool has exited; what it captured is served by its detached copy.
    const ProcessResult paste =
        run(QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
             QStringLiteral("image/png"), QStringLiteral("-o")},
            desktop.environment(), 10000);
    ASSERT_EQ(paste.exitCode, 0) << paste.err.toStdString();
    const QImage pasted = QImage::fromData(paste.out, "PNG");
    // The expected rectangle is normalised. dragUpwards goes from (350,250) to (150,150) and still
    // expects QRect(150,150,200,100), the same as the forward drag.
    ASSERT_EQ(pasted.size(), c.expected.size());
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32), desktop.screen().copy(c.expected));

    // It stops serving once another client takes the clipboard.
    const uint32_t server = desktop.windowPid(desktop.clipboardOwner());
    ASSERT_NE(server, 0u);
    EXPECT_FALSE(processEnded(server));
    // Once another client takes the clipboard, the serving process must end within 5 s.
    desktop.takeClipboard();
    EXPECT_TRUE(waitFor([&] { return processEnded(server); }, 5000));
}

// dragAtScaleTwo uses odd coordinates: (151,149) to (351,250) must give 200x101 at (151,149). At
// scale 2 the selection therefore has to map back to exact screen pixels.
INSTANTIATE_TEST_SUITE_P(Tool, AreaToClipboard,
                         ::testing::Values(AreaCase{"drag", 1, QPoint(150, 150), QPoint(350, 250),
                                                    QRect(150, 150, 200, 100)},
                                           AreaCase{"dragUpwards", 1, QPoint(350, 250),
                                                    QPoint(150, 150), QRect(150, 150, 200, 100)},
                                           AreaCase{"dragAtScaleTwo", 2, QPoint(151, 149),
                                                    QPoint(351, 250), QRect(151, 149, 200, 101)},
                                           // A PNG this large goes over the clipboard in pieces.
                                           AreaCase{"largeArea", 1, QPoint(100, 100),
                                                    QPoint(700, 500), QRect(100, 100, 600, 400)}),
                         [](const auto& test) { return std::string(test.param.name); });

struct CancelCase {
    const char* name;
    QStringList arguments;
    QList<QStringList> actions;
};

void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

class CancelledCapture : public ToolOnXvfb, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledCapture, exitsOneAndDeliversNothing) {
    const CancelCase& c = GetParam();
    desktop.showWindow(QPoint(100, 100), noise(QSize(300, 200), 4));
    // The clipboard is taken before the run so the test can check that the cancelled tool never
    // became its owner.
    const xcb_window_t owner = desktop.takeClipboard();
    QStringList arguments = c.arguments;
    // PATH is a placeholder swapped for a file in this test's temporary folder, which the static
    // table cannot know.
    arguments.replaceInStrings(QStringLiteral("PATH"), path("shot.png"));

    startInteractive(arguments);
    for (const QStringList& action : c.actions) {
        drive(action);
    }
    // A cancel exits 1, leaves the clipboard owner unchanged and writes no file.
    EXPECT_EQ(finishInteractive(), 1) << toolErrors.toStdString();
    EXPECT_EQ(desktop.clipboardOwner(), owner);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

const QStringList kEscape = {QStringLiteral("key"), QStringLiteral("Escape")};

// Cancel routes are Escape, a right click, and Escape after a left click without a drag, which
// must leave the overlay open. In window mode there is also Escape after clicking at (1000,600),
// where no window is shown, so that click must not end the capture either.
INSTANTIATE_TEST_SUITE_P(
    Tool, CancelledCapture,
    ::testing::Values(
        CancelCase{"areaByEscape", {QStringLiteral("-i"), QStringLiteral("-c")}, {kEscape}},
        CancelCase{"areaByRightClick",
                   {QStringLiteral("-i"), QStringLiteral("-c")},
                   {{QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200"),
                     QStringLiteral("click"), QStringLiteral("3")}}},
        CancelCase{"areaByEscapeAfterAClickWithoutDrag",
                   {QStringLiteral("-i"), QStringLiteral("-c")},
                   {{QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200"),
                     QStringLiteral("click"), QStringLiteral("1")},
                    kEscape}},
        CancelCase{"windowByEscape",
                   {QStringLiteral("-w"), QStringLiteral("-o"), QStringLiteral("PATH")},
                   {kEscape}},
        CancelCase{"windowByEscapeAfterAClickOnTheBareDesktop",
                   {QStringLiteral("-w"), QStringLiteral("-o"), QStringLiteral("PATH")},
                   {{QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("600"),
                     QStringLiteral("click"), QStringLiteral("1")},
                    kEscape}}),
    [](const auto& test) { return std::string(test.param.name); });

struct WindowCase {
    const char* name;
    qreal scale;
    QPoint click;
    QRect expected;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowToFile : public ToolOnXvfb, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowToFile, writesTheClickedWindow) {
    const WindowCase& c = GetParam();
    desktop.showWindow(QPoint(100, 100), noise(QSize(500, 350), 5));
    // The second window is shown later and overlaps the first from (400,300) to (600,450), so it
    // lies on top there.
    desktop.showWindow(QPoint(400, 300), noise(QSize(300, 200), 6));
    // A client-side decorated window: its shadow margins (left, right, top, bottom) are not
    // part of the capture.
    const xcb_window_t decorated = desktop.showWindow(QPoint(800, 100), noise(QSize(300, 250), 7));
    desktop.setCardinals(decorated, "WM_STATE", "WM_STATE", {1, 0});
    desktop.setCardinals(decorated, "_GTK_FRAME_EXTENTS", "CARDINAL", {10, 20, 5, 15});

    const QString shot = path("window.png");
    startInteractive({QStringLiteral("-w"), QStringLiteral("-o"), shot}, c.scale);
    drive({QStringLiteral("mousemove"), QString::number(c.click.x()), QString::number(c.click.y()),
           QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_EQ(finishInteractive(), 0) << toolErrors.toStdString();

    const QImage written(shot);
    ASSERT_EQ(written.size(), c.expected.size());
    // The written file must match the screen pixel for pixel inside the expected rectangle.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), desktop.screen().copy(c.expected));
}

// For withoutItsShadow, the window at (800,100) of 300x250, less left 10, right 20, top 5 and
// bottom 15, gives origin (810,105) and size 300-30 = 270 by 250-20 = 230.
// upperWindowWhereTheyOverlap clicks where both noise windows overlap and expects the later one.
// At scale two, the click and the rectangle stay in screen pixels.
INSTANTIATE_TEST_SUITE_P(
    Tool, WindowToFile,
    ::testing::Values(
        WindowCase{"lowerWindow", 1, QPoint(150, 150), QRect(100, 100, 500, 350)},
        WindowCase{"upperWindowWhereTheyOverlap", 1, QPoint(450, 350), QRect(400, 300, 300, 200)},
        WindowCase{"upperWindowAtScaleTwo", 2, QPoint(450, 350), QRect(400, 300, 300, 200)},
        WindowCase{"withoutItsShadow", 1, QPoint(900, 200), QRect(810, 105, 270, 230)}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
