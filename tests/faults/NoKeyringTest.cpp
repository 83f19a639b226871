#include <gtest/gtest.h>

#include <cstdio>

#include <QElapsedTimer>

#include "platform/linux/SecretServiceCredentialStore.h"
#include "support/Await.h"
#include "support/PrivateBus.h"

namespace {

using testing_support::await;

// A session bus on which no Secret Service provider runs or can be started, as on a desktop
// without a keyring.
TEST(NoKeyring, NothingIsFoundNothingIsStoredAndNoCallWaitsLong) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    SecretServiceCredentialStore store;
    const QString service = QStringLiteral("com.quillnest.desktop");
    const QString account = QStringLiteral("session_token");

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(store.read(service, account).status, CredentialRead::Status::unavailable);
    const qint64 readMs = clock.restart();
    EXPECT_EQ(await(store.readOffUiThread(service, account)).status,
              CredentialRead::Status::unavailable);
    const CredentialWrite written = await(store.store(service, account, "token"));
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.failure.isEmpty());
    EXPECT_FALSE(await(store.remove(service, account)).ok);
    std::printf("read on the UI thread took %lld ms\n", static_cast<long long>(readMs));
    // Generous: a read that waits for a provider to appear would take D-Bus's 25 s.
    EXPECT_LT(readMs, 2000);
}

}  // namespace
