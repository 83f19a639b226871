#pragma once

#include <memory>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include "account/KeychainHelper.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "support/FakeCredentialStore.h"
#include "support/LoopbackHttpServer.h"

namespace testing_support {

// The ids of a list of records, in order.
template <typename Record>
QList<QString> idsOf(const QList<Record>& records) {
    QList<QString> ids;
    for (const Record& record : records) {
        ids.append(record.id);
    }
    return ids;
}

// One part of a multipart/form-data body.
struct FormPart {
    QString name;
    QString filename;  // empty for a plain field
    QByteArray contentType;
    QByteArray data;
};

// The service side of a unit test of a service: a loopback server that the API base URL
// points at, and a signed-in user whose token every request should carry.
class FakeServiceBackend {
public:
    static inline const QByteArray token = QByteArrayLiteral("test-token");

    FakeServiceBackend() : store(std::make_shared<FakeCredentialStore>()) {
        Platform::install<CredentialStore>(store);
        store->items[{KeychainHelper::shared().service(), QStringLiteral("session_token")}] = token;
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
    }

    // A successful answer carrying `data`; without it, an envelope with no "data" key.
    static ScriptedResponse ok(const QJsonValue& data = QJsonValue::Undefined, int status = 200) {
        QJsonObject envelope{{QStringLiteral("success"), true}};
        if (!data.isUndefined()) {
            envelope.insert(QStringLiteral("data"), data);
        }
        return {status, QJsonDocument(envelope).toJson(QJsonDocument::Compact)};
    }

    static ScriptedResponse failure(int status) {
        return {status,
                QByteArrayLiteral(R"({"success":false,"error":{"code":"x","message":"no"}})")};
    }

    QList<QByteArray> targets() const {
        QList<QByteArray> all;
        for (const RecordedRequest& request : server.requests()) {
            all.append(request.method + ' ' + request.target);
        }
        return all;
    }

    QJsonObject jsonBody(qsizetype index) const {
        return QJsonDocument::fromJson(server.requests().at(index).body).object();
    }

    // The parts of a multipart request, in order.
    QList<FormPart> formParts(qsizetype index) const {
        const RecordedRequest& request = server.requests().at(index);
        const QByteArray type = request.header("Content-Type");
        const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9);
        QList<FormPart> parts;
        const QByteArray& body = request.body;
        qsizetype at = body.indexOf(boundary);
        while (at >= 0) {
            const qsizetype start = at + boundary.size();
            if (body.mid(start, 2) == "--") {
                break;
            }
            const qsizetype next = body.indexOf(boundary, start);
            if (next < 0) {
                break;
            }
            const QByteArray chunk = body.mid(start + 2, next - start - 4);  // CRLF each side
            const qsizetype split = chunk.indexOf("\r\n\r\n");
            const QString head = QString::fromUtf8(chunk.left(split));
            FormPart part;
            part.data = chunk.mid(split + 4);
            static const QRegularExpression nameRe(QStringLiteral("\\bname=\"([^\"]*)\""));
            static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
            static const QRegularExpression typeRe(QStringLiteral("Content-Type: ([^\r\n]*)"));
            part.name = nameRe.match(head).captured(1);
            part.filename = fileRe.match(head).captured(1);
            part.contentType = typeRe.match(head).captured(1).toUtf8();
            parts.append(part);
            at = next;
        }
        return parts;
    }

    LoopbackHttpServer server;
    std::shared_ptr<FakeCredentialStore> store;
};

}  // namespace testing_support
