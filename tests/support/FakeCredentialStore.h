/*
 * Keeps credentials in memory keyed by (service, account), with flags that make it fail like an
 * unavailable, locked or read-only keyring, and counters for each kind of call. Every call is
 * counted, including calls that fail.
 */
#pragma once

#include <map>
#include <utility>

#include "platform/CredentialStore.h"

// An in-memory credential store for unit tests. It can act locked (items are there but cannot
// be read), unavailable (every call fails) or refuse writes, and it counts the calls it got.
class FakeCredentialStore final : public CredentialStore {
public:
    bool locked = false;
    bool unavailable = false;
    bool refuseWrites = false;
    int reads = 0;
    int stores = 0;
    int removals = 0;

    std::map<std::pair<QString, QString>, QByteArray> items;

    CredentialRead read(const QString& service, const QString& account) override {
        ++reads;
        if (unavailable) {
            return {CredentialRead::Status::unavailable, {}};
        }
        // The lookup comes before the locked check, so a locked store still answers notFound for a
        // missing item and hides only items that exist.
        const auto found = items.find({service, account});
        if (found == items.end()) {
            return {CredentialRead::Status::notFound, {}};
        }
        if (locked) {
            return {CredentialRead::Status::locked, {}};
        }
        return {CredentialRead::Status::found, found->second};
    }

    QCoro::Task<CredentialWrite> store(QString service, QString account,
                                       QByteArray secret) override {
        ++stores;
        // A locked store refuses writes as well as reads.
        if (!writable()) {
            co_return refusal();
        }
        items[{service, account}] = secret;
        co_return CredentialWrite{.ok = true, .failure = {}};
    }

    QCoro::Task<CredentialWrite> remove(QString service, QString account) override {
        ++removals;
        if (!writable()) {
            co_return refusal();
        }
        // Removing an item that is not there still succeeds.
        items.erase({service, account});
        co_return CredentialWrite{.ok = true, .failure = {}};
    }

private:
    bool writable() const { return !unavailable && !refuseWrites && !locked; }
    CredentialWrite refusal() const {
        // When both unavailable and refuseWrites are set, the unavailable message wins; a locked
        // store gets "the keyring refused it".
        return {.ok = false,
                .failure = unavailable ? QStringLiteral("no keyring is running")
                                       : QStringLiteral("the keyring refused it")};
    }
};
