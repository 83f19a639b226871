#include "platform/linux/SecretServiceCredentialStore.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <libsecret/secret.h>

namespace {

using namespace std::chrono_literals;

// A store or clear may wait for a person to answer the keyring's unlock prompt. After this long
// it gives up (the prompt is dismissed), so a forgotten prompt does not hold a sign-in for ever.
constexpr auto promptLimit = 120s;

// Matches on "service" and "account" only, never on the schema name, so items written by other
// tools (secret-tool stores without a schema) are found too.
const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "com.quillnest.desktop.Credential";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Cancellable = std::shared_ptr<GCancellable>;

struct Attributes {
    QByteArray service;
    QByteArray account;
};

Attributes attributesOf(const QString& service, const QString& account) {
    return {service.toUtf8(), account.toUtf8()};
}

// True when the call succeeded; clears the error for the next call.
bool succeeded(GError*& error) {
    if (error == nullptr) {
        return true;
    }
    g_clear_error(&error);
    return false;
}

// Writes run one at a time and in the order they were asked for: a sign-out's removal followed
// by a sign-in's store must never swap places.
QThreadPool& writerThread() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

// Runs a keyring call that may prompt on a worker thread, cancelling it once the prompt limit
// has passed. A plain function, not a coroutine: GCC 12 destroys a temporary lambda passed to a
// coroutine twice, so callers keep the future in a local and await that.
template <typename Call>
QFuture<bool> offUiThread(Call call) {
    Cancellable cancellable(g_cancellable_new(), GObjectUnref{});
    QTimer::singleShot(promptLimit, QCoreApplication::instance(),
                       [cancellable] { g_cancellable_cancel(cancellable.get()); });
    return QtConcurrent::run(&writerThread(),
                             [call, cancellable] { return call(cancellable.get()); });
}

CredentialRead readNow(const Attributes& attributes) {
    GError* error = nullptr;
    // No SECRET_SEARCH_UNLOCK: a lookup must never prompt. Locked items come back still locked.
    GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error,
                                               "service", attributes.service.constData(), "account",
                                               attributes.account.constData(), nullptr);
    if (!succeeded(error)) {
        return {CredentialRead::Status::unavailable, {}};
    }
    CredentialRead result{CredentialRead::Status::notFound, {}};
    for (GList* node = items; node != nullptr; node = node->next) {
        auto* retrievable = SECRET_RETRIEVABLE(node->data);
        if (SECRET_IS_ITEM(node->data) && secret_item_get_locked(SECRET_ITEM(node->data))) {
            result.status = CredentialRead::Status::locked;
            continue;
        }
        SecretValue* value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &error);
        if (!succeeded(error) || value == nullptr) {
            result.status = CredentialRead::Status::unavailable;
            continue;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        result = {CredentialRead::Status::found, QByteArray(bytes, static_cast<qsizetype>(length))};
        secret_value_unref(value);
        break;
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

// The read started by readAhead. Its future comes from std::async, whose last holder waits for
// the thread: a program that ends before taking the result still lets the read finish first.
struct PendingRead {
    Attributes attributes;
    std::future<CredentialRead> result;
};
std::optional<PendingRead>& pendingRead() {
    static std::optional<PendingRead> pending;
    return pending;
}

// Set aside rather than destroyed, as destroying the future would wait for its thread.
void discardPendingRead() {
    static std::vector<std::future<CredentialRead>> discarded;
    std::erase_if(discarded, [](const std::future<CredentialRead>& read) {
        return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (pendingRead()) {
        discarded.push_back(std::move(pendingRead()->result));
        pendingRead().reset();
    }
}

}  // namespace

void SecretServiceCredentialStore::readAhead(const QString& service, const QString& account) {
    discardPendingRead();
    const Attributes attributes = attributesOf(service, account);
    pendingRead() = PendingRead{attributes, std::async(std::launch::async, readNow, attributes)};
}

CredentialRead SecretServiceCredentialStore::read(const QString& service, const QString& account) {
    const Attributes attributes = attributesOf(service, account);
    if (std::optional<PendingRead>& pending = pendingRead();
        pending && pending->attributes.service == attributes.service &&
        pending->attributes.account == attributes.account) {
        std::future<CredentialRead> result = std::move(pending->result);
        pending.reset();
        return result.get();
    }
    return readNow(attributes);
}

QCoro::Task<bool> SecretServiceCredentialStore::store(QString service, QString account,
                                                      QByteArray secret) {
    discardPendingRead();
    const Attributes attributes = attributesOf(service, account);
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    QFuture<bool> stored = offUiThread([attributes, label, secret](GCancellable* cancellable) {
        SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
        GError* error = nullptr;
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                          value, cancellable, &error, "service",
                                          attributes.service.constData(), "account",
                                          attributes.account.constData(), nullptr);
        secret_value_unref(value);
        return succeeded(error);
    });
    co_return co_await stored;
}

QCoro::Task<bool> SecretServiceCredentialStore::remove(QString service, QString account) {
    discardPendingRead();
    const Attributes attributes = attributesOf(service, account);
    QFuture<bool> removed = offUiThread([attributes](GCancellable* cancellable) {
        GError* error = nullptr;
        // FALSE without an error only means there was nothing to remove.
        secret_password_clear_sync(schema(), cancellable, &error, "service",
                                   attributes.service.constData(), "account",
                                   attributes.account.constData(), nullptr);
        return succeeded(error);
    });
    co_return co_await removed;
}
