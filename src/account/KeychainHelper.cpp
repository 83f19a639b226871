/*
 * Caches the credential store's answers per key and keeps that cache consistent with writes. read
 * fills an entry on first use, and refresh replaces it unless a write is running. set and remove
 * mark the entry with a write number from beginWrite, which endWrite clears once the store
 * answers. The cache belongs to one store instance and is dropped when Platform returns a
 * different one.
 */
#include "account/KeychainHelper.h"

#include <QStringDecoder>

#include "platform/Platform.h"

namespace {

CredentialStore& store() {
    return Platform::get<CredentialStore>();
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Keeps a leading byte-order mark: the value comes back exactly as it was stored.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // Decoding sets hasError on malformed bytes, so such a value yields nullopt rather than text
    // with replacement characters.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

KeychainHelper& KeychainHelper::shared() {
    static KeychainHelper instance;
    return instance;
}

QString KeychainHelper::service() const {
    return QStringLiteral("com.quillnest.desktop");
}

std::map<QString, KeychainHelper::Known>& KeychainHelper::known() const {
    // Compared by address, so answers cached from a previous store are never returned for a new
    // one.
    if (const CredentialStore* current = &store(); current != m_knownFrom) {
        m_known.clear();
        m_knownFrom = current;
    }
    return m_known;
}

CredentialRead KeychainHelper::read(const QString& key) const {
    std::map<QString, Known>& answers = known();
    if (const auto found = answers.find(key); found != answers.end()) {
        return found->second.read;
    }
    CredentialRead result = store().read(service(), key);
    // Every outcome is cached, locked and unavailable included, so later reads make no round trip
    // until refresh or a write.
    answers[key] = Known{result, 0};
    return result;
}

std::optional<QString> KeychainHelper::get(const QString& key) const {
    const CredentialRead found = read(key);
    if (found.status != CredentialRead::Status::found) {
        return std::nullopt;
    }
    return strictUtf8(found.secret);
}

QCoro::Task<void> KeychainHelper::refresh(QString key) {
    CredentialRead result = co_await store().readOffUiThread(service(), key);
    std::map<QString, Known>& answers = known();
    // A write that started meanwhile knows better.
    if (const auto found = answers.find(key); found == answers.end() || found->second.write == 0) {
        answers[key] = Known{std::move(result), 0};
    }
}

quint64 KeychainHelper::beginWrite(const QString& key, std::optional<QByteArray> value) {
    CredentialRead written{CredentialRead::Status::notFound, {}};
    if (value) {
        written = {CredentialRead::Status::found, std::move(*value)};
    }
    // Each write gets a fresh nonzero number, and 0 means no write is in flight. Reads during the
    // write see the new value, or notFound for a removal.
    known()[key] = Known{std::move(written), ++m_lastWrite};
    return m_lastWrite;
}

// A write that took is what the store now holds; after one that failed the store is asked
// again. A later write of the same key keeps its own entry.
QCoro::Task<void> KeychainHelper::endWrite(QString key, quint64 write, bool written) {
    std::map<QString, Known>& answers = known();
    const auto entry = answers.find(key);
    if (entry == answers.end() || entry->second.write != write) {
        co_return;
    }
    if (written) {
        entry->second.write = 0;
        co_return;
    }
    // Cleared before refresh, because refresh only overwrites an entry whose write is 0.
    entry->second.write = 0;
    co_await refresh(key);
}

QCoro::Task<CredentialWrite> KeychainHelper::set(QString value, QString key) {
    const quint64 write = beginWrite(key, value.toUtf8());
    // The result of the remove is ignored; only the add decides what set yields.
    co_await store().remove(service(), key);
    const CredentialWrite stored = co_await store().store(service(), key, value.toUtf8());
    co_await endWrite(key, write, stored.ok);
    co_return stored;
}

QCoro::Task<void> KeychainHelper::remove(QString key) {
    const quint64 write = beginWrite(key, std::nullopt);
    const CredentialWrite removed = co_await store().remove(service(), key);
    co_await endWrite(key, write, removed.ok);
}
