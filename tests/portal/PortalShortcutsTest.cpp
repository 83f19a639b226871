/*
 * Checks PortalShortcuts, which binds the program's global shortcuts through the desktop's
 * GlobalShortcuts portal, against a FakePortal on a private D-Bus. Binding is asynchronous, so
 * each test waits for the changed signal before it reads what the fake recorded: the options of
 * the created session, the shortcuts bound and the support level reported. The tests cover the
 * ids, preferred triggers and descriptions of the five program shortcuts. They also cover
 * activations routed through GlobalShortcuts and ProgramActions into a logged service call, and
 * the fallback to user-bound commands when the shortcuts interface is absent.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "FakePortal.h"
#include "platform/linux/PortalShortcuts.h"
#include "shell/GlobalShortcuts.h"
#include "shell/ProgramActions.h"
#include "support/Await.h"
#include "support/PrivateBus.h"
#include "support/QtPrinters.h"

#include "ShellFixture.h"

namespace {

using testing_support::waitUntil;
using Support = DesktopShortcuts::Support;

// Keeps the keys in order, so comparing with an expected list checks the order as well.
QStringList idsOf(const QList<PortalShortcut>& shortcuts) {
    QStringList ids;
    for (const PortalShortcut& shortcut : shortcuts) {
        ids.append(shortcut.key);
    }
    return ids;
}

class PortalShortcutsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start"; }

    // Binds the program's shortcuts and waits until the desktop's answer is in.
    void bind(PortalShortcuts& shortcuts) {
        // The spy is attached before bind so that an answer arriving straight away is still
        // counted.
        QSignalSpy changed(&shortcuts, &DesktopShortcuts::changed);
        shortcuts.bind(GlobalShortcuts::shortcuts());
        // A failed ASSERT only returns from this helper; the calling test keeps running.
        ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    }

    PrivateBus bus;
};

TEST_F(PortalShortcutsTest, TheFiveShortcutsGoToTheDesktopWithTheirPreferredKeys) {
    FakePortal portal(bus.address);
    // The fake reports that the desktop assigned Meta+Shift+S to capture-area and nothing to the
    // others.
    portal.triggers = {{QStringLiteral("capture-area"), QStringLiteral("Meta+Shift+S")}};
    PortalShortcuts shortcuts;
    bind(shortcuts);

    const QStringList five{QStringLiteral("capture-area"), QStringLiteral("record"),
                           QStringLiteral("sync-clipboard"), QStringLiteral("capture-screen"),
                           QStringLiteral("capture-window")};
    // In the session's options too: some desktops read them only there.
    ASSERT_EQ(portal.createdWith.size(), 1);
    EXPECT_EQ(idsOf(portal.createdWith[0]), five);
    ASSERT_EQ(portal.boundShortcuts.size(), 1);
    const QList<PortalShortcut>& bound = portal.boundShortcuts[0];
    EXPECT_EQ(idsOf(bound), five);
    // Preferred triggers use the portal's notation, with LOGO for the super key; an empty text
    // means no preferred key. The entries are matched by position with the order in five.
    const std::pair<const char*, const char*> preferred[] = {{"LOGO+SHIFT+s", "Area screenshot"},
                                                             {"LOGO+SHIFT+r", "Screen recording"},
                                                             {"LOGO+SHIFT+c", "Sync clipboard"},
                                                             {"", "Full-screen screenshot"},
                                                             {"", "Window screenshot"}};
    for (qsizetype i = 0; i < bound.size(); ++i) {
        EXPECT_EQ(bound[i].properties.value(QStringLiteral("preferred_trigger")).toString(),
                  QLatin1String(preferred[i].first));
        EXPECT_EQ(bound[i].properties.value(QStringLiteral("description")).toString(),
                  QLatin1String(preferred[i].second));
    }
    EXPECT_EQ(shortcuts.support(), Support::desktop);
    // trigger gives the desktop's assigned keys as the fake reported them, and an empty text for a
    // shortcut with none.
    EXPECT_EQ(shortcuts.trigger(QStringLiteral("capture-area")), QStringLiteral("Meta+Shift+S"));
    EXPECT_EQ(shortcuts.trigger(QStringLiteral("record")), QString());
}

TEST_F(PortalShortcutsTest, AnActivationInOurSessionRunsTheActionAndOthersDoNot) {
    FakePortal portal(bus.address);
    PortalShortcuts desktop;
    ServiceLog services;
    ProgramActions actions(services.bind(), {});
    GlobalShortcuts shortcuts(actions);
    QSignalSpy changed(&desktop, &DesktopShortcuts::changed);
    shortcuts.registerWith(desktop);
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));

    // A session path other than the one this program created, whose activation must be ignored.
    portal.activate(QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/other"),
                    QStringLiteral("sync-clipboard"));
    // portal.session is the path of the session this program created.
    portal.activate(portal.session, QStringLiteral("capture-screen"));
    ASSERT_TRUE(waitUntil([&] { return !services.calls.isEmpty(); }));
    // A short wait after the first call gives a wrongly routed activation time to arrive, so the
    // equality below also proves it was ignored.
    QTest::qWait(50);
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("fullScreen")});
}

TEST_F(PortalShortcutsTest, WithoutTheShortcutsPortalTheUserBindsCommands) {
    FakePortal portal(bus.address);
    // The fake portal now lacks the GlobalShortcuts interface.
    portal.offersShortcuts = false;
    PortalShortcuts shortcuts;
    bind(shortcuts);
    EXPECT_EQ(shortcuts.support(), Support::commands);
    // Without the interface no session is ever created.
    EXPECT_TRUE(portal.createdWith.isEmpty());
}

}  // namespace
