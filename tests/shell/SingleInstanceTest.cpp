/*
 * Tests SingleInstance, the socket through which a later start hands its arguments to the running
 * program. listen() claims the socket path, and setHandler receives each forwarded argument list
 * and may return a refusal. The static forward() connects, sends, and reports whether the message
 * was received along with any refusal text. The listener answers from this thread's event loop, so
 * forwards that need an answer run on a second thread.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "shell/SingleInstance.h"
#include "support/Await.h"

namespace {

using testing_support::waitUntil;

// forward() blocks until the running instance answers, and that instance answers from this
// thread's event loop: the forward runs on a thread of its own.
SingleInstance::Answer forwardWhileServing(const QString& path, const QStringList& arguments) {
    // std::launch::async guarantees a separate thread; waitUntil keeps this thread's events
    // running so the listener can answer while the future is polled.
    auto delivered =
        std::async(std::launch::async, [&] { return SingleInstance::forward(path, arguments); });
    waitUntil(
        [&] { return delivered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return delivered.get();
}

class SingleInstanceTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tallyhand.socket"));
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsLinkOrAPlainShowToTheFirst) {
    SingleInstance first(path);
    ASSERT_TRUE(first.listen());
    QList<QStringList> received;
    // Records every message and refuses only when its second argument is "unknown"; returning
    // nullopt accepts it.
    first.setHandler([&received](const QStringList& message) -> std::optional<QString> {
        received.append(message);
        if (message.value(1) == QLatin1String("unknown")) {
            return QStringLiteral("unknown action 'unknown'\nsecond line");
        }
        return std::nullopt;
    });

    const SingleInstance::Answer link = forwardWhileServing(
        path, {QStringLiteral("quillnest://auth/callback?token=a"), QStringLiteral("second")});
    EXPECT_TRUE(link.received);
    EXPECT_EQ(link.refusal, std::nullopt);
    EXPECT_TRUE(forwardWhileServing(path, {}).received);
    // A refusal comes back as one line.
    const SingleInstance::Answer refused =
        forwardWhileServing(path, {QStringLiteral("action"), QStringLiteral("unknown")});
    EXPECT_TRUE(refused.received);
    // The newline in the refusal arrives as a space, so the answer is one line.
    EXPECT_EQ(refused.refusal, QStringLiteral("unknown action 'unknown' second line"));

    // The refused message reaches the handler too, hence three entries.
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received.at(0), (QStringList{QStringLiteral("quillnest://auth/callback?token=a"),
                                           QStringLiteral("second")}));
    // A forward with no arguments arrives as an empty list: a plain show.
    EXPECT_EQ(received.at(1), QStringList());
    // Only its user may reach the socket.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(SingleInstanceTest, OnlyOneInstanceListens) {
    SingleInstance first(path);
    ASSERT_TRUE(first.listen());
    SingleInstance second(path);
    // A second listen on a path already served fails and leaves the first serving.
    EXPECT_FALSE(second.listen());
    // The first still serves.
    EXPECT_TRUE(forwardWhileServing(path, {}).received);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver) {
    // A bound socket whose owner is gone: nobody accepts on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // The zero-initialised address supplies the terminating NUL after the copied path bytes.
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    // Forwarding to the stale file fails, and listen() must then replace the file instead of
    // failing.
    EXPECT_FALSE(SingleInstance::forward(path, {}).received);
    SingleInstance instance(path);
    EXPECT_TRUE(instance.listen());
    EXPECT_TRUE(forwardWhileServing(path, {}).received);
}

TEST_F(SingleInstanceTest, NobodyListeningMeansNothingForwarded) {
    // With no socket file at all, forward reports nothing received.
    EXPECT_FALSE(SingleInstance::forward(path, {QStringLiteral("x")}).received);
}

}  // namespace
