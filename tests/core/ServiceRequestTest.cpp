/*
 * Checks ServiceRequest::attempt and LatestRequest::attempt using small coroutines that, after a
 * delay, return a value, throw a TransportError or throw a logic_error. attempt yields the task's
 * value, or nullopt on a TransportError, and puts the given message, if any, into the shared
 * AppState status. Other exceptions propagate untouched. LatestRequest yields results and failures
 * only for the most recently started attempt, so a slow older request neither returns its value
 * nor sets the status.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include <QCoroTimer>

#include "core/ApiClientError.h"
#include "core/AppState.h"
#include "core/ServiceRequest.h"
#include "support/Await.h"
#include "support/QtPrinters.h"

namespace {

using testing_support::await;
using namespace std::chrono_literals;

// Resolves to value after the delay, so tests can order completions by timing.
QCoro::Task<int> answerAfter(int value, std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    // Thrown after the sleep so that it surfaces from the awaited task, as a network failure
    // would.
    throw TransportError(QNetworkReply::RemoteHostClosedError, QStringLiteral("closed"));
}

QCoro::Task<int> breakAfter(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    throw std::logic_error("a programming error");
}

QString status() {
    return AppState::shared().statusMessage().value_or(QString());
}

class ServiceRequestTest : public testing::Test {
protected:
    // Seeds a known status so each test can tell whether an attempt changed it.
    void SetUp() override { AppState::shared().setStatusMessage(QStringLiteral("before")); }
};

TEST_F(ServiceRequestTest, AFailedRequestShowsItsStatusAndAnyOtherExceptionGoesOn) {
    EXPECT_EQ(await(ServiceRequest::attempt(answerAfter(7, 1ms), QStringLiteral("Failed"))), 7);
    EXPECT_EQ(status(), QStringLiteral("before"));

    EXPECT_EQ(await(ServiceRequest::attempt(failAfter(1ms), QStringLiteral("Failed"))),
              std::nullopt);
    // The TransportError became nullopt, and the given message became the status.
    EXPECT_EQ(status(), QStringLiteral("Failed"));

    AppState::shared().setStatusMessage(QStringLiteral("before"));
    // With no message, a failure still yields nullopt but leaves the status as it was.
    EXPECT_EQ(await(ServiceRequest::attempt(failAfter(1ms), std::nullopt)), std::nullopt);
    EXPECT_EQ(status(), QStringLiteral("before"));

    // Not a failure of the request: it must not read as one.
    EXPECT_THROW(await(ServiceRequest::attempt(breakAfter(1ms), QStringLiteral("Failed"))),
                 std::logic_error);
    // The logic_error escaped, and the status was left untouched.
    EXPECT_EQ(status(), QStringLiteral("before"));
}

TEST_F(ServiceRequestTest, OnlyTheNewestRequestOfAKindCountsWhateverArrivesLater) {
    LatestRequest latest;
    // The older answer arrives after the newer one.
    QCoro::Task<std::optional<int>> older =
        latest.attempt(answerAfter(1, 200ms), QStringLiteral("Failed"));
    // Started second, with 10 ms against 200 ms, so newer finishes first; older still resolves,
    // but to nullopt.
    QCoro::Task<std::optional<int>> newer =
        latest.attempt(answerAfter(2, 10ms), QStringLiteral("Failed"));
    EXPECT_EQ(await(std::move(newer)), 2);
    EXPECT_EQ(await(std::move(older)), std::nullopt);

    // A late failure of an older request says nothing either.
    QCoro::Task<std::optional<int>> failing =
        latest.attempt(failAfter(200ms), QStringLiteral("Failed"));
    QCoro::Task<std::optional<int>> current =
        latest.attempt(answerAfter(3, 10ms), QStringLiteral("Failed"));
    EXPECT_EQ(await(std::move(current)), 3);
    EXPECT_EQ(await(std::move(failing)), std::nullopt);
    // The superseded request's TransportError gave nullopt and left the status as seeded.
    EXPECT_EQ(status(), QStringLiteral("before"));

    // The newest one's failure is shown.
    EXPECT_EQ(await(latest.attempt(failAfter(1ms), QStringLiteral("Failed"))), std::nullopt);
    EXPECT_EQ(status(), QStringLiteral("Failed"));
}

}  // namespace
