#include "ui/SystemAppearance.h"

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPalette>

#include <qcorosignal.h>

#include "ui/ThemeStyle.h"

namespace {

// The portal normally answers within milliseconds; a bus that has to start it first may take
// a moment longer. The appearance is only a preference, so give up well before a user waits.
constexpr int kPortalTimeoutMs = 1500;

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

class DesktopAppearance final : public SystemAppearance {
public:
    QCoro::Task<bool> prefersDarkMode() override {
        if (const std::optional<bool> portal = co_await portalPrefersDark()) {
            co_return *portal;
        }
        co_return ThemeStyle::platformPalette().color(QPalette::Window).lightness() < 128;
    }

private:
    // 1 = prefers dark, 2 = prefers light, 0 = no preference (nothing to go by).
    static QCoro::Task<std::optional<bool>> portalPrefersDark() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            co_return std::nullopt;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMs));
        if (!watcher->isFinished()) {
            co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
        }
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            co_return std::nullopt;
        }
        bool ok = false;
        const uint scheme = unwrapped(reply.arguments().constFirst()).toUInt(&ok);
        if (!ok || (scheme != 1 && scheme != 2)) {
            co_return std::nullopt;
        }
        co_return scheme == 1;
    }
};

}  // namespace

std::shared_ptr<SystemAppearance> SystemAppearance::desktop() {
    return std::make_shared<DesktopAppearance>();
}
