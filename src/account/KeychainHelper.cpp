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
    if (const auto found = m_found.find(key); found != m_found.end()) {
        return {CredentialRead::Status::found, found->second};
    }
    CredentialRead result = store().read(service(), key);
    // Only what was found: a locked or unreachable keyring is asked again next time.
    if (result.status == CredentialRead::Status::found) {
        m_found[key] = result.secret;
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

// Forgotten before and after the write: a read while it runs may still see the old value.
QCoro::Task<void> KeychainHelper::set(QString value, QString key) {
    m_found.erase(key);
    try {
        co_await store().remove(service(), key);
        co_await store().store(service(), key, value.toUtf8());
    } catch (...) {
        // A failed write leaves no value; the next read reports it as absent.
    }
    m_found.erase(key);
}

QCoro::Task<void> KeychainHelper::remove(QString key) {
    m_found.erase(key);
    try {
        co_await store().remove(service(), key);
    } catch (...) {
        // Nothing to report: a value that could not be removed is still read as before.
    }
    m_found.erase(key);
}
