/*
 * Checks on a real X11 display that X11TaskbarPresence keeps a window off the taskbar by setting
 * _NET_WM_STATE_SKIP_TASKBAR at each show, reading the property back with the xprop tool.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QWidget>

#include "platform/linux/X11TaskbarPresence.h"
#include "support/Await.h"

namespace {

using testing_support::waitUntil;

QString xprop(const QWidget& window, const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  QStringList{QStringLiteral("-id"), QString::number(window.winId())} + arguments);
    // If xprop hangs, the wait ends after five seconds and any partial output is read, so a lost
    // state reads as not skipping.
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool skipsTaskbar(const QWidget& window) {
    return xprop(window, {QStringLiteral("_NET_WM_STATE")})
        .contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST(TaskbarDesktop, SkipTaskbarIsWrittenBeforeEveryShow) {
    X11TaskbarPresence presence;
    QWidget window;
    window.resize(200, 100);

    presence.setShownInTaskbar(false);
    window.show();
    EXPECT_TRUE(skipsTaskbar(window));

    // A window manager clears the state of a hidden window; the next show writes it again.
    window.hide();
    // Deleting the property here plays the window manager clearing it.
    xprop(window, {QStringLiteral("-remove"), QStringLiteral("_NET_WM_STATE")});
    ASSERT_FALSE(skipsTaskbar(window));
    window.show();
    EXPECT_TRUE(skipsTaskbar(window));

    window.hide();
    presence.setShownInTaskbar(true);
    window.show();
    EXPECT_FALSE(skipsTaskbar(window));
}

}  // namespace
