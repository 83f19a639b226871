#pragma once

#include <chrono>

#include <QDBusMessage>

#include <QCoroTask>

// Sends a method call on the session bus without blocking the event loop; the reply, or an
// error message when there was none within `limit`.
QCoro::Task<QDBusMessage> callOnSessionBus(QDBusMessage message, std::chrono::milliseconds limit);
