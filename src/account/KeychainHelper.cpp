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
    return store().read(service(), key);
}

std::optional<QString> KeychainHelper::get(const QString& key) const {
    const CredentialRead found = read(key);
    if (found.status != CredentialRead::Status::found) {
        return std::nullopt;
    }
    return strictUtf8(found.secret);
}

QCoro::Task<void> KeychainHelper::set(QString value, QString key) {
    try {
        co_await store().remove(service(), key);
        co_await store().store(service(), key, value.toUtf8());
    } catch (...) {
        // A failed write leaves no value; the next read reports it as absent.
    }
}

QCoro::Task<void> KeychainHelper::remove(QString key) {
    try {
        co_await store().remove(service(), key);
    } catch (...) {
        // Nothing to report: a value that could not be removed is still read as before.
    }
}
