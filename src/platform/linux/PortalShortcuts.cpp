/*
 * Registers the shortcuts with the GlobalShortcuts portal. Each bind() starts a
 * registerWithDesktop coroutine, which creates the portal session on first use, binds the whole
 * list, and keeps the key descriptions the desktop sends back. A generation counter lets only the
 * newest bind() write results, so an older one still waiting on the desktop leaves nothing behind.
 * Activated and ShortcutsChanged signals count only for the session this object opened.
 */
#include "platform/linux/PortalShortcuts.h"

#include <chrono>
#include <cstdio>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>

#include "platform/linux/DesktopPortal.h"

namespace {

using namespace std::chrono_literals;

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Some desktops ask the user to confirm the shortcuts in a dialog.
constexpr auto kAnswerTimeLimit = 5min;

QList<PortalShortcut> toPortal(const QList<DesktopShortcuts::Shortcut>& shortcuts) {
    QList<PortalShortcut> portal;
    for (const DesktopShortcuts::Shortcut& shortcut : shortcuts) {
        // Each shortcut is sent with its id and description. A preferred trigger is added only
        // when it has preferred keys.
        PortalShortcut entry{shortcut.id, {{QStringLiteral("description"), shortcut.description}}};
        if (shortcut.preferred) {
            entry.properties.insert(QStringLiteral("preferred_trigger"),
                                    DesktopShortcuts::portalTrigger(*shortcut.preferred));
        }
        portal.append(entry);
    }
    return portal;
}

// Handles come as object paths or, from some back-ends, as strings.
}  // namespace

PortalShortcuts::PortalShortcuts(QObject* parent) : DesktopShortcuts(parent) {
    DesktopPortal::registerTypes();
}

PortalShortcuts::~PortalShortcuts() {
    DesktopPortal::closeSession(m_session);
}

void PortalShortcuts::bind(const QList<Shortcut>& shortcuts) {
    // Returns at once; the outcome arrives later as a changed signal.
    registerWithDesktop(shortcuts);
}

QCoro::Task<void> PortalShortcuts::registerWithDesktop(QList<Shortcut> shortcuts) {
    const QPointer<PortalShortcuts> alive(this);
    // Any newer bind() raises m_generation, and this call then gives up after its next await.
    const int generation = ++m_generation;
    const QVariant portalShortcuts = QVariant::fromValue(toPortal(shortcuts));
    try {
        // The session is made once and reused by later binds, which repeat only BindShortcuts.
        if (m_session.isEmpty()) {
            const uint version = co_await DesktopPortal::version(kInterface);
            if (!alive || generation != m_generation) {
                co_return;
            }
            // With version 0 there is no GlobalShortcuts portal, and shortcuts fall back to
            // commands.
            if (version == 0) {
                setSupport(Support::commands);
                co_return;
            }
            DesktopPortal::subscribe(kInterface, QStringLiteral("Activated"), this,
                                     SLOT(onActivated(QDBusMessage)));
            DesktopPortal::subscribe(kInterface, QStringLiteral("ShortcutsChanged"), this,
                                     SLOT(onShortcutsChanged(QDBusMessage)));
            // Some desktops take the shortcuts only from here, not from BindShortcuts. (No braced
            // lists in here: GCC 12 cannot keep their arrays in a coroutine frame.)
            QVariantMap options;
            options.insert(QStringLiteral("shortcuts"), portalShortcuts);
            const std::optional<QString> session = co_await DesktopPortal::createSession(
                kInterface, std::move(options), kAnswerTimeLimit);
            if (!alive || generation != m_generation) {
                co_return;
            }
            if (!session) {
                setSupport(Support::commands);
                co_return;
            }
            m_session = *session;
        }
        QVariantList arguments;
        arguments << QVariant::fromValue(QDBusObjectPath(m_session)) << portalShortcuts
                  << QString();  // no parent window
        const PortalResponse bound =
            co_await DesktopPortal::request(kInterface, QStringLiteral("BindShortcuts"),
                                            std::move(arguments), {}, kAnswerTimeLimit);
        if (!alive || generation != m_generation) {
            co_return;
        }
        // Triggers are replaced, not merged. A failed or cancelled bind leaves them empty but
        // still reports desktop support.
        m_triggers.clear();
        if (bound.status == PortalResponse::Status::success) {
            takeTriggers(bound.results.value(QStringLiteral("shortcuts")));
        }
        m_support = Support::desktop;
        Q_EMIT changed();
    } catch (const PortalError& error) {
        std::fprintf(stderr, "tallyhand: global shortcuts portal: %s\n", error.what());
        // A portal error leaves the shortcuts usable only as commands.
        if (alive) {
            setSupport(Support::commands);
        }
    }
}

void PortalShortcuts::takeTriggers(const QVariant& described) {
    for (const PortalShortcut& shortcut : portalEntries<QString>(described)) {
        // Keyed by shortcut id. A missing trigger_description becomes an empty string, the same
        // value trigger() gives for an unknown id.
        m_triggers.insert(
            shortcut.key,
            shortcut.properties.value(QStringLiteral("trigger_description")).toString());
    }
}

void PortalShortcuts::setSupport(Support support) {
    m_support = support;
    Q_EMIT changed();
}

void PortalShortcuts::onActivated(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Signals from other sessions, or from before a session exists, are dropped.
    if (arguments.size() < 2 || m_session.isEmpty() ||
        DesktopPortal::handleOf(arguments[0]) != m_session) {
        return;
    }
    // The second argument is the shortcut id that toPortal sent.
    Q_EMIT activated(arguments[1].toString());
}

void PortalShortcuts::onShortcutsChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        DesktopPortal::handleOf(arguments[0]) != m_session) {
        return;
    }
    // The desktop's new descriptions replace all old ones.
    m_triggers.clear();
    takeTriggers(arguments[1]);
    Q_EMIT changed();
}
