/*
 * Wraps an asynchronous session-bus call in a coroutine that resumes once the reply or the timeout
 * error has arrived.
 */
#include "platform/linux/DBusCall.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>

#include <QCoroSignal>

QCoro::Task<QDBusMessage> callOnSessionBus(QDBusMessage message, std::chrono::milliseconds limit) {
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(message, static_cast<int>(limit.count())));
    // A call that has already finished emits no further finished signal, so awaiting it would
    // never resume.
    if (!watcher->isFinished()) {
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    }
    watcher->deleteLater();
    co_return watcher->reply();
}
