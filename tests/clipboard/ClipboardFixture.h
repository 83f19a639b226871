#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "clipboard/ClipboardMonitor.h"
#include "core/AppState.h"
#include "core/Preferences.h"
#include "platform/CredentialStore.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/FakeCredentialStore.h"
#include "support/FakePasteboard.h"
#include "support/LoopbackHttpServer.h"

namespace clipboard_testing {

inline QJsonObject entryJson(const QString& id, const QString& content,
                             std::optional<bool> pinned = std::nullopt) {
    QJsonObject entry{{QStringLiteral("id"), id},
                      {QStringLiteral("content"), content},
                      {QStringLiteral("entryType"), QStringLiteral("text")},
                      {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
    if (pinned) {
        entry.insert(QStringLiteral("pinned"), *pinned);
    }
    return entry;
}

inline ClipboardItem entry(const QString& id, const QString& content,
                           std::optional<bool> pinned = std::nullopt) {
    return decodeJson<ClipboardItem>(QJsonDocument(entryJson(id, content, pinned)).toJson());
}

inline QByteArray envelope(const QJsonValue& data) {
    QJsonObject answer{{QStringLiteral("success"), true}};
    if (!data.isUndefined()) {
        answer.insert(QStringLiteral("data"), data);
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// A fake clipboard and a loopback service that answers like the real one: the listing is
// `listed`; creations, updates and deletions succeed, unless `failing` is set.
class ClipboardTest : public testing::Test {
protected:
    void SetUp() override {
        Platform::install<CredentialStore>(std::make_shared<FakeCredentialStore>());
        Platform::install<Pasteboard>(pasteboard);
        Preferences::shared().setValue(Preferences::apiBaseURLKey, server.baseUrl());
        server.setHandler(
            [this](const testing_support::RecordedRequest& request) { return answer(request); });
        QObject::connect(&state, &AppState::clipboardEntriesChanged,
                         [this] { events << QStringLiteral("entries"); });
        QObject::connect(&state, &AppState::statusMessageChanged, [this] {
            events << QStringLiteral("status: ") + state.statusMessage().value_or(QString());
        });
    }

    testing_support::ScriptedResponse answer(const testing_support::RecordedRequest& request) {
        if (failing) {
            return {500, R"({"success":false})"};
        }
        if (request.method == "GET") {
            return {200, envelope(listed)};
        }
        if (request.method == "POST") {
            return {201, envelope(entryJson(QStringLiteral("new"), QStringLiteral("x")))};
        }
        if (request.method == "PUT") {
            return {200, envelope(entryJson(QStringLiteral("put"), QStringLiteral("x"), true))};
        }
        return {200, envelope(QJsonValue::Undefined)};
    }

    QJsonObject sentBody(qsizetype index) const {
        return QJsonDocument::fromJson(server.requests().at(index).body).object();
    }

    QStringList sentRequests() const {
        QStringList sent;
        for (const auto& request : server.requests()) {
            sent << QString::fromLatin1(request.method + ' ' + request.target);
        }
        return sent;
    }

    testing_support::LoopbackHttpServer server;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    AppState& state = AppState::shared();
    QJsonValue listed = QJsonArray{entryJson(QStringLiteral("e1"), QStringLiteral("one"))};
    bool failing = false;
    QStringList events;  // clipboardEntries and statusMessage notifications, in order
};

}  // namespace clipboard_testing
