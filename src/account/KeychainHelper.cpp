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

CredentialRead KeychainHelper::read(const QString& key) const {
    if (const auto known = m_known.find(key); known != m_known.end()) {
        if (!known->second.value) {
            return {CredentialRead::Status::notFound, {}};
        }
        return {CredentialRead::Status::found, *known->second.value};
    }
    CredentialRead result = store().read(service(), key);
    // Only what was found: a locked or unreachable keyring is asked again next time.
    if (result.status == CredentialRead::Status::found) {
        m_known[key] = Known{result.secret, 0};
    }
    return result;
}

std::optional<QString> KeychainHelper::get(const QString& key) const {
    const CredentialRead found = read(key);
    if (found.status != CredentialRead::Status::found) {
        return std::nullopt;
    }
    return strictUtf8(found.secret);
}

quint64 KeychainHelper::beginWrite(const QString& key, std::optional<QByteArray> value) {
    m_known[key] = Known{std::move(value), ++m_lastWrite};
    return m_lastWrite;
}

// Afterwards the store is asked again: it tells whether the write took. A later write of the
// same key keeps its own entry.
void KeychainHelper::endWrite(const QString& key, quint64 write) {
    if (const auto known = m_known.find(key);
        known != m_known.end() && known->second.write == write) {
        m_known.erase(known);
    }
}

QCoro::Task<void> KeychainHelper::set(QString value, QString key) {
    const quint64 write = beginWrite(key, value.toUtf8());
    // A failed write leaves no value; the next read reports it as absent.
    co_await store().remove(service(), key);
    co_await store().store(service(), key, value.toUtf8());
    endWrite(key, write);
}

QCoro::Task<void> KeychainHelper::remove(QString key) {
    const quint64 write = beginWrite(key, std::nullopt);
    // Nothing to report: a value that could not be removed is still read as before.
    co_await store().remove(service(), key);
    endWrite(key, write);
}
