/*
 * Runs the real program's command line on the test's X display. A first start becomes the running
 * program, and later starts hand their options to it and end with an exit code and at most one
 * line of error. SignedInProgram supplies keyring, startFirst, run, captures and newestScreenshot.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "support/QtPrinters.h"

#include "SignedInProgram.h"

namespace {

using namespace std::chrono_literals;

// On the test's X display.
class CommandLineDesktop : public SignedInProgram {
protected:
    // The newest of count screenshots must be the size of the primary screen's whole virtual
    // desktop.
    void expectScreenCaptures(qsizetype count) {
        EXPECT_EQ(newestScreenshot(count).size(),
                  QGuiApplication::primaryScreen()->virtualGeometry().size());
    }
};

TEST_F(CommandLineDesktop, CaptureScreenStartsTheProgramThenHandsItsActionsToIt) {
    keyring("T");
    // Nothing runs yet: this start becomes the program and captures once it runs.
    startFirst({QStringLiteral("--capture"), QStringLiteral("screen")});
    expectScreenCaptures(1);

    // The running program does the next one; the later start ends once it was accepted.
    EXPECT_EQ(run({QStringLiteral("--capture"), QStringLiteral("screen")}).exitCode, 0);
    expectScreenCaptures(2);

    // --quit is handed over like any action and must end the first program too.
    EXPECT_EQ(run({QStringLiteral("--quit")}).exitCode, 0);
    EXPECT_TRUE(program.first.waitForFinished(10000));
}

TEST_F(CommandLineDesktop, WrongArgumentsAndActionsThatCannotRunSayWhyInOneLine) {
    keyring(std::nullopt);
    startFirst({});
    // Pinned exit codes: 1 when an action needs a sign-in, 2 for an unknown option or capture
    // mode, and 0 for --show, whose empty text matches any error output.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--capture"), QStringLiteral("screen")}, 1, "not signed in"},
        {{QStringLiteral("--record")}, 1, "not signed in"},
        {{QStringLiteral("--capture"), QStringLiteral("desk")}, 2, "unknown capture mode 'desk'"},
        {{QStringLiteral("--frobnicate")}, 2, "unknown option '--frobnicate'"},
        {{QStringLiteral("--show")}, 0, ""},
    };
    for (const auto& c : cases) {
        const ProgramProcess::Ended result = run(c.arguments);
        const QString arguments = c.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(result.exitCode, c.exitCode) << arguments.toStdString();
        EXPECT_TRUE(result.error.contains(QLatin1String(c.says))) << result.error.toStdString();
        // Any error must fit on one line, so at most one newline.
        EXPECT_LE(result.error.count(QLatin1Char('\n')), 1) << result.error.toStdString();
    }
    // No case may take a capture, and the first program must still be running after all of them.
    EXPECT_TRUE(captures().isEmpty());
    EXPECT_EQ(program.first.state(), QProcess::Running);
}

}  // namespace
