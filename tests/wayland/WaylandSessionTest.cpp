#include <gtest/gtest.h>

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTest>

#include "core/Preferences.h"
#include "support/QtPrinters.h"

#include "SignedInProgram.h"

namespace {

using testing_support::waitUntil;
using namespace std::chrono_literals;

// What the test session's sway draws where no window is (scripts/with-test-env).
const QColor kBackground(0x33, 0x66, 0x99);
const QSize kOutput(1920, 1080);

struct SwayWindow {
    QString name;
    QString appId;
    QString shell;  // "xdg_shell" for a native Wayland window, "xwayland" otherwise
};

void collectWindows(const QJsonObject& node, QList<SwayWindow>& windows) {
    if (node.contains(QStringLiteral("shell"))) {
        windows.append({node.value(QStringLiteral("name")).toString(),
                        node.value(QStringLiteral("app_id")).toString(),
                        node.value(QStringLiteral("shell")).toString()});
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            collectWindows(child.toObject(), windows);
        }
    }
}

QList<SwayWindow> swayWindows() {
    QProcess tree;
    tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    tree.waitForFinished(5000);
    QList<SwayWindow> windows;
    collectWindows(QJsonDocument::fromJson(tree.readAllStandardOutput()).object(), windows);
    return windows;
}

bool windowNamed(const QString& name) {
    const QList<SwayWindow> windows = swayWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [&name](const SwayWindow& window) { return window.name == name; });
}

// The real program on the test's headless sway, with the real desktop portal and a development
// server: it picks its platform itself, as on a user's desktop.
class WaylandSession : public SignedInProgram {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "run under scripts/with-test-env --wayland";
        SignedInProgram::SetUp();
        program.environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.environment.remove(QStringLiteral("DISPLAY"));
        keyring("T");
    }
};

TEST_F(WaylandSession, TheProgramRunsNativelyAndTakesTheScreenThroughThePortal) {
    startFirst({QStringLiteral("--capture"), QStringLiteral("screen")});
    const QImage screen = newestScreenshot(1);
    ASSERT_EQ(screen.size(), kOutput);
    for (const QPoint point : {QPoint(2, 2), QPoint(960, 540), QPoint(1917, 1077)}) {
        EXPECT_EQ(screen.pixelColor(point), kBackground) << point.x() << "," << point.y();
    }

    EXPECT_EQ(run({QStringLiteral("--show")}).exitCode, 0);
    QList<SwayWindow> windows;
    ASSERT_TRUE(waitUntil(
        [&] {
            windows = swayWindows();
            return !windows.isEmpty();
        },
        10s));
    EXPECT_EQ(windows.first().appId, QStringLiteral("tallyhand"));
    EXPECT_EQ(windows.first().shell, QStringLiteral("xdg_shell"));
}

TEST_F(WaylandSession, AnAreaDraggedOnTheOverlayIsUploadedAtItsSize) {
    startFirst({QStringLiteral("--capture"), QStringLiteral("area")});
    // The overlay is named once it is on screen and takes input.
    ASSERT_TRUE(waitUntil([] { return windowNamed(QStringLiteral("Tallyhand Screenshot")); }, 15s));

    EXPECT_EQ(
        QProcess::execute(QStringLiteral(TALLYHAND_TEST_POINTER),
                          {QStringLiteral("drag"), QStringLiteral("300"), QStringLiteral("200"),
                           QStringLiteral("700"), QStringLiteral("450")}),
        0);
    const QImage area = newestScreenshot(1);
    EXPECT_EQ(area.size(), QSize(400, 250));
    EXPECT_EQ(area.pixelColor(200, 125), kBackground);
    EXPECT_FALSE(windowNamed(QStringLiteral("Tallyhand Screenshot")));
}

TEST_F(WaylandSession, EscapeOnTheOverlayTakesNothing) {
    startFirst({QStringLiteral("--capture"), QStringLiteral("area")});
    ASSERT_TRUE(waitUntil([] { return windowNamed(QStringLiteral("Tallyhand Screenshot")); }, 15s));
    // wtype loses the first key of a call unless it starts with a pause.
    EXPECT_EQ(QProcess::execute(QStringLiteral("wtype"),
                                {QStringLiteral("-s"), QStringLiteral("50"), QStringLiteral("-k"),
                                 QStringLiteral("Escape")}),
              0);
    ASSERT_TRUE(
        waitUntil([] { return !windowNamed(QStringLiteral("Tallyhand Screenshot")); }, 10s));
    QTest::qWait(500);
    EXPECT_TRUE(captures().isEmpty());
}

TEST_F(WaylandSession, ClipboardSyncSeesCopiesWhileTheWindowIsNotFocused) {
    Preferences::shared().setValue(Preferences::clipboardSyncKey, true);
    startFirst({});
    ASSERT_TRUE(waitUntil([] { return !swayWindows().isEmpty(); }, 10s));
    // Our window stays on the first workspace; the user works on another one.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("swaymsg"),
                          {QStringLiteral("-q"), QStringLiteral("workspace"), QStringLiteral("2")}),
        0);
    QTest::qWait(1500);  // the program's first poll has seen the clipboard as it was

    // wl-copy leaves a child serving the clipboard: it must not hold the test's output open.
    QProcess copy;
    copy.setStandardOutputFile(QProcess::nullDevice());
    copy.setStandardErrorFile(QProcess::nullDevice());
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("https://example.net/while-away")});
    ASSERT_TRUE(copy.waitForFinished(10000));
    ASSERT_EQ(copy.exitCode(), 0);
    QList<ClipboardItem> entries;
    ASSERT_TRUE(waitUntil(
        [&] {
            entries = testing_support::await(ApiClient::shared().get<QList<ClipboardItem>>(
                                                 QStringLiteral("/clipboard")))
                          .data.value_or(QList<ClipboardItem>{});
            return !entries.isEmpty();
        },
        15s));
    EXPECT_EQ(entries.first().content, QStringLiteral("https://example.net/while-away"));
    EXPECT_EQ(entries.first().entryType, QStringLiteral("link"));
    QProcess::execute(QStringLiteral("swaymsg"),
                      {QStringLiteral("-q"), QStringLiteral("workspace"), QStringLiteral("1")});
}

}  // namespace
