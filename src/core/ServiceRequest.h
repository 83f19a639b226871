#pragma once

#include <optional>

#include <QString>

#include <QCoroTask>

#include "core/ApiFailure.h"
#include "core/AppState.h"

// What every service does around a request: await it and, when it fails as requests do (no
// answer, a refused status, an unreadable answer), show the operation's fixed status text
// instead. Anything else thrown is a programming error and goes on to the caller.
namespace ServiceRequest {

// nullopt: a failure the user is not told about.
inline void showFailure(const std::optional<QString>& failureStatus) {
    if (failureStatus) {
        AppState::shared().setStatusMessage(*failureStatus);
    }
}

// The request's result; nullopt after a failure, with `failureStatus` shown (if any).
template <typename T>
QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> request,
                                      std::optional<QString> failureStatus) {
    try {
        co_return co_await std::move(request);
    } catch (const ApiFailure&) {
        showFailure(failureStatus);
    }
    co_return std::nullopt;
}

// Whether the request succeeded; after a failure `failureStatus` is shown.
inline QCoro::Task<bool> attempt(QCoro::Task<void> request, std::optional<QString> failureStatus) {
    try {
        co_await std::move(request);
        co_return true;
    } catch (const ApiFailure&) {
        showFailure(failureStatus);
    }
    co_return false;
}

}  // namespace ServiceRequest

// One kind of request whose newest answer alone counts, such as the load of a list while the
// user types a search: an answer, or a failure, that arrives after a newer request of the same
// kind was made is dropped without a word.
class LatestRequest {
public:
    // The request's result; nullopt after a failure (with `failureStatus` shown) and when a
    // newer request has been made meanwhile (with nothing shown).
    template <typename T>
    QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> request,
                                          std::optional<QString> failureStatus) {
        const quint64 ticket = ++m_newest;
        std::optional<T> result;
        bool failed = false;
        try {
            result = co_await std::move(request);
        } catch (const ApiFailure&) {
            failed = true;
        }
        if (ticket != m_newest) {
            co_return std::nullopt;
        }
        if (failed) {
            ServiceRequest::showFailure(failureStatus);
        }
        co_return result;
    }

private:
    quint64 m_newest = 0;
};
