/*
 * Tests the ffmpeg-based screen recorder and LazyScreenRecorder through their started, finished
 * and failed signals, and probes each resulting file with ffprobe. Every test gets a fresh movie
 * path in the temporary folder, which is removed on teardown. Beyond a plain recording, the tests
 * cover a second start, a stop during start and fitting a 1440x900 Xvfb screen into the 1080p
 * picture. They also cover a driver process killed mid-recording, an output path that cannot be
 * created, and start failures with a missing or absent X display.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

#include "MovieFacts.h"
#include "MovingContent.h"
#include "platform/linux/LazyScreenRecorder.h"
#include "platform/linux/recorder/FfmpegScreenRecorder.h"
#include "support/Await.h"

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

QString newMoviePath() {
    // A new UUID each call, so paths never collide within or across runs.
    return QDir::tempPath() + QStringLiteral("/quillnest_") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
}

// The signals of one recorder, counted.
struct Outcomes {
    // The spies connect here, so only signals emitted after construction are counted.
    explicit Outcomes(ScreenRecorder& recorder)
        : started(&recorder, &ScreenRecorder::started),
          failed(&recorder, &ScreenRecorder::failed),
          finished(&recorder, &ScreenRecorder::finished) {}

    // A recording ends with either failed or finished, and this counts both.
    int ends() const { return failed.count() + finished.count(); }

    QSignalSpy started;
    QSignalSpy failed;
    QSignalSpy finished;
};

// Films for `length` after the start and returns the wall time from start signal to stop.
double recordFor(ScreenRecorder& recorder, Outcomes& outcomes, const QString& path,
                 std::chrono::milliseconds length) {
    // Counts taken first, so the helper can be used again on the same Outcomes, as
    // StopWhileStartingStillEndsWithACompleteFile does.
    const int startsBefore = outcomes.started.count();
    const int endsBefore = outcomes.ends();
    recorder.start(path);
    EXPECT_TRUE(waitUntil([&] { return outcomes.started.count() > startsBefore; }, 20s));
    QElapsedTimer clock;
    // The clock starts at the started signal, so start-up time is not counted.
    clock.start();
    // A predicate that is never true makes waitUntil wait out the whole length.
    waitUntil([] { return false; }, length);
    recorder.stop();
    // Read right after stop, so the time spent finishing the file is not counted.
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_TRUE(waitUntil([&] { return outcomes.ends() > endsBefore; }, 20s));
    return seconds;
}

class ScreenRecorderTest : public ::testing::Test {
protected:
    void TearDown() override { QFile::remove(path); }

    QString path = newMoviePath();
};

TEST_F(ScreenRecorderTest, FilmsTheScreenAsH264At1080pForAsLongAsItRan) {
    MovingContent content;
    content.show();
    FfmpegScreenRecorder recorder;
    Outcomes outcomes(recorder);
    const QString secondPath = newMoviePath();
    recorder.start(path);
    recorder.start(secondPath);  // ignored: one recording at a time

    // recordFor calls start(path) again here; only one started signal may come of all three
    // starts.
    const double seconds = recordFor(recorder, outcomes, path, 3s);

    EXPECT_EQ(outcomes.started.count(), 1);
    EXPECT_EQ(outcomes.failed.count(), 0);
    ASSERT_EQ(outcomes.finished.count(), 1);
    EXPECT_EQ(outcomes.finished.first().first().toString(), path);
    EXPECT_FALSE(QFile::exists(secondPath));
    const MovieFacts facts = probe(path);
    expectRecordingFormat(facts);
    // The movie's length must match the measured time within half a second.
    EXPECT_NEAR(facts.duration, seconds, 0.5);
    // Frames fill the time line at up to 30 a second. A loaded machine drops some (the
    // benchmark measures gaps); far fewer means the time stamps are wrong.
    EXPECT_LE(facts.frames, facts.duration * 30 + 1);
    // Between half and all of 30 frames a second: for 3.0 s, between 45 and 91 frames.
    EXPECT_GE(facts.frames, facts.duration * 30 * 0.5);

    recorder.stop();  // idle again: nothing happens
    waitUntil([] { return false; }, 200ms);
    // Still one end: the idle stop emitted nothing.
    EXPECT_EQ(outcomes.ends(), 1);
}

TEST_F(ScreenRecorderTest, TheProgramsRecorderLoadsTheFfmpegModuleOnTheFirstRecording) {
    // Recorded through the same helper as the direct recorder; the file must have the same format.
    LazyScreenRecorder recorder;
    Outcomes outcomes(recorder);
    recordFor(recorder, outcomes, path, 1s);
    EXPECT_EQ(outcomes.started.count(), 1);
    EXPECT_EQ(outcomes.failed.count(), 0);
    ASSERT_EQ(outcomes.finished.count(), 1);
    expectRecordingFormat(probe(path));
}

TEST_F(ScreenRecorderTest, StopWhileStartingStillEndsWithACompleteFile) {
    FfmpegScreenRecorder recorder;
    Outcomes outcomes(recorder);
    recorder.start(path);
    // The stop comes before the started signal can have arrived.
    recorder.stop();

    ASSERT_TRUE(waitUntil([&] { return outcomes.ends() > 0; }, 20s));
    // started is still emitted once even though stop came first.
    EXPECT_EQ(outcomes.started.count(), 1);
    ASSERT_EQ(outcomes.finished.count(), 1);
    expectRecordingFormat(probe(path));

    // The recorder is idle and can film again.
    QFile::remove(path);
    // recordFor counts from the current totals, so the earlier signals do not satisfy its waits.
    recordFor(recorder, outcomes, path, 500ms);
    EXPECT_EQ(outcomes.finished.count(), 2);
    expectRecordingFormat(probe(path));
}

// A screen of another size and shape is fitted into the 1080p picture with black bars.
TEST_F(ScreenRecorderTest, FitsA1440x900ScreenInto1080pWithBars) {
    QProcess xvfb;
    // -displayfd 1 makes Xvfb print the display number it picked on its standard output, and -wr
    // gives a white root window.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-wr")});
    ASSERT_TRUE(waitUntil([&] { return xvfb.canReadLine(); }, 20s));
    // The printed number becomes a display name such as ":N".
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();

    // The recorder is given this display explicitly instead of the session's.
    FfmpegScreenRecorder recorder(display);
    Outcomes outcomes(recorder);
    recordFor(recorder, outcomes, path, 2s);
    xvfb.terminate();
    xvfb.waitForFinished();

    ASSERT_EQ(outcomes.finished.count(), 1);
    expectRecordingFormat(probe(path));
    // One frame as grey levels: the white screen spans 1728 of the 1920 columns.
    QProcess ffmpeg;
    // Scaling 1440x900 to a height of 1080 gives a width of 1440*1080/900 = 1728, which leaves
    // (1920-1728)/2 = 96 black columns on each side.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                  QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    const QByteArray grey = ffmpeg.readAllStandardOutput();
    // One grey byte per pixel of a single 1920x1080 frame.
    ASSERT_EQ(grey.size(), 1920 * 1080);
    const auto at = [&](int x, int y) { return static_cast<unsigned char>(grey[y * 1920 + x]); };
    // Rows clear of the pointer, which x11grab draws in the middle of the screen.
    for (int y : {10, 300, 1070}) {
        // Column 40 lies inside the left bar (0 to 95) and 110 just past it; column 1880 lies
        // inside the right bar, which starts at 1824.
        EXPECT_LT(at(40, y), 40) << "left bar, row " << y;
        EXPECT_GT(at(960, y), 200) << "screen, row " << y;
        EXPECT_GT(at(110, y), 200) << "screen's left edge, row " << y;
        EXPECT_LT(at(1880, y), 40) << "right bar, row " << y;
    }
}

TEST_F(ScreenRecorderTest, AKilledRecordingLeavesAPlayableFile) {
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // No length is given, so the driver records until it is killed.
    driver.start(QStringLiteral(RECORDING_DRIVER), {path});
    ASSERT_TRUE(waitUntil([&] { return driver.canReadLine(); }, 20s));
    // The first line the driver prints must be "started".
    ASSERT_EQ(driver.readLine().trimmed(), "started");
    waitUntil([] { return false; }, 2500ms);
    driver.kill();  // SIGKILL: no chance to finish the file
    ASSERT_TRUE(driver.waitForFinished(10000));

    const MovieFacts facts = probe(path);
    expectRecordingFormat(facts);
    // The run lasted 2.5 s, and at least one second of it must survive in the file.
    EXPECT_GE(facts.duration, 1.0);
}

TEST_F(ScreenRecorderTest, AFileThatCannotBeCreatedIsReportedOnStandardOutput) {
    // The folder does not exist, so the file cannot be created.
    const QString unwritable = QDir::tempPath() + QStringLiteral("/no-such-folder-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces) +
                               QStringLiteral("/quillnest_x.mp4");
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A 500 ms length, so the driver stops on its own.
    driver.start(QStringLiteral(RECORDING_DRIVER), {unwritable, QStringLiteral("500")});
    ASSERT_TRUE(driver.waitForFinished(30000));

    const QStringList lines =
        QString::fromLocal8Bit(driver.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    // The creation error appears on standard output before "started", yet the recording still ends
    // as finished, and the driver exits with 0.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Failed to create asset writer: ")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("started"));
    EXPECT_EQ(lines[2], QStringLiteral("finished ") + unwritable);
    EXPECT_EQ(driver.exitCode(), 0);
    // Nothing was written at the path.
    EXPECT_FALSE(QFile::exists(unwritable));
}

struct StartFailure {
    const char* name;
    const char* display;  // the recorder's display; nullptr: $DISPLAY, unset for the test
    const char* described;
};

// Gives the parameter a readable name in gtest's output.
void PrintTo(const StartFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class ScreenRecorderStartFailure : public ScreenRecorderTest,
                                   public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ScreenRecorderStartFailure, IsReportedWithAReasonAndLeavesNoFile) {
    const StartFailure& failure = GetParam();
    // Saved so that DISPLAY can be restored after the case that unsets it.
    const QByteArray display = qgetenv("DISPLAY");
    if (failure.display == nullptr) {
        qunsetenv("DISPLAY");
    }
    FfmpegScreenRecorder recorder(failure.display ? QString::fromLatin1(failure.display)
                                                  : QString());
    Outcomes outcomes(recorder);
    recorder.start(path);
    const bool ended = waitUntil([&] { return outcomes.ends() > 0; }, 20s);
    // Restored before the assertions, so a failing ASSERT does not leave DISPLAY unset for the
    // tests that follow.
    qputenv("DISPLAY", display);

    ASSERT_TRUE(ended);
    EXPECT_EQ(outcomes.started.count(), 0);
    EXPECT_EQ(outcomes.finished.count(), 0);
    ASSERT_EQ(outcomes.failed.count(), 1);
    EXPECT_TRUE(
        outcomes.failed.first().first().toString().contains(QLatin1String(failure.described)))
        << outcomes.failed.first().first().toString().toStdString();
    // A failed start leaves no file at the path.
    EXPECT_FALSE(QFile::exists(path));
}

// An empty prefix; the name generator takes each case's name, so the runs are reported as
// NoSuchDisplay and NoDisplayAtAll.
INSTANTIATE_TEST_SUITE_P(, ScreenRecorderStartFailure,
                         ::testing::Values(StartFailure{"NoSuchDisplay", ":4242",
                                                        "X display :4242"},
                                           StartFailure{"NoDisplayAtAll", nullptr, "no X display"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
