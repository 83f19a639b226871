#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "clipboard/ClipboardMonitor.h"
#include "core/AppState.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/FakePasteboard.h"
#include "support/FakeServiceBackend.h"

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

// A fake clipboard and a loopback service that answers like the real one: the listing is
// `listed`; creations, updates and deletions succeed, unless `failing` is set.
class ClipboardTest : public testing::Test {
protected:
    void SetUp() override {
        Platform::install<Pasteboard>(pasteboard);
        server.setHandler(
            [this](const testing_support::RecordedRequest& request) { return answer(request); });
        QObject::connect(&state, &AppState::clipboardEntriesChanged,
                         [this] { events << QStringLiteral("entries"); });
        QObject::connect(&state, &AppState::statusMessageChanged, [this] {
            events << QStringLiteral("status: ") + state.statusMessage().value_or(QString());
        });
    }

    testing_support::ScriptedResponse answer(const testing_support::RecordedRequest& request) {
        using testing_support::FakeServiceBackend;
        if (failing) {
            return FakeServiceBackend::failure(500);
        }
        if (request.method == "GET") {
            return FakeServiceBackend::ok(listed);
        }
        if (request.method == "POST") {
            return FakeServiceBackend::ok(entryJson(QStringLiteral("new"), QStringLiteral("x")),
                                          201);
        }
        if (request.method == "PUT") {
            return FakeServiceBackend::ok(
                entryJson(QStringLiteral("put"), QStringLiteral("x"), true));
        }
        return FakeServiceBackend::ok();
    }

    QJsonObject sentBody(qsizetype index) const { return backend.jsonBody(index); }

    QStringList sentRequests() const {
        QStringList sent;
        for (const QByteArray& target : backend.targets()) {
            sent << QString::fromLatin1(target);
        }
        return sent;
    }

    testing_support::FakeServiceBackend backend;
    testing_support::LoopbackHttpServer& server = backend.server;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    AppState& state = AppState::shared();
    QJsonValue listed = QJsonArray{entryJson(QStringLiteral("e1"), QStringLiteral("one"))};
    bool failing = false;
    QStringList events;  // clipboardEntries and statusMessage notifications, in order
};

}  // namespace clipboard_testing
