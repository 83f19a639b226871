#include "notes/NoteService.h"

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"

NoteService& NoteService::shared() {
    static NoteService* instance = new NoteService;
    return *instance;
}

QCoro::Task<void> NoteService::loadNotes(std::optional<QString> search) {
    QString path = QStringLiteral("/notes?pageSize=50");
    if (search && !search->isEmpty()) {
        path += QStringLiteral("&search=") + encodeQueryValue(*search);
    }
    try {
        auto response = co_await ApiClient::shared().get<QList<NoteItem>>(path);
        AppState::shared().setNotes(std::move(response.data).value_or(QList<NoteItem>{}));
    } catch (...) {
        AppState::shared().setStatusMessage(QStringLiteral("Failed to load notes"));
    }
}

QCoro::Task<std::optional<NoteItem>> NoteService::createNote() {
    const QJsonObject body{{QStringLiteral("title"), QString()},
                           {QStringLiteral("content"), QString()}};
    std::optional<NoteCreateResponse> created;
    try {
        created =
            (co_await ApiClient::shared().post<NoteCreateResponse>(QStringLiteral("/notes"), body))
                .data;
    } catch (...) {
        AppState::shared().setStatusMessage(QStringLiteral("Failed to create note"));
        co_return std::nullopt;
    }
    if (!created) {
        co_return std::nullopt;
    }
    NoteItem note;
    note.id = created->id;
    note.pinned = false;
    note.createdAt = created->createdAt;
    note.updatedAt = created->createdAt;
    AppState::shared().editNotes([&note](QList<NoteItem>& notes) { notes.prepend(note); });
    co_return note;
}

QCoro::Task<bool> NoteService::updateNote(QString id, std::optional<QString> title,
                                          std::optional<QString> content,
                                          std::optional<bool> pinned,
                                          std::optional<QString> color) {
    QJsonObject body;
    if (title) {
        body.insert(QStringLiteral("title"), *title);
    }
    if (content) {
        body.insert(QStringLiteral("content"), *content);
    }
    if (pinned) {
        body.insert(QStringLiteral("pinned"), *pinned);
    }
    if (color) {
        body.insert(QStringLiteral("color"), *color);
    }
    try {
        co_await ApiClient::shared().put<NoteUpdateResponse>(
            QStringLiteral("/notes/") + encodePathSegment(id), body);
    } catch (...) {
        AppState::shared().setStatusMessage(QStringLiteral("Failed to save note"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> NoteService::deleteNote(QString id) {
    try {
        co_await ApiClient::shared().deleteResource(QStringLiteral("/notes/") +
                                                    encodePathSegment(id));
    } catch (...) {
        AppState::shared().setStatusMessage(QStringLiteral("Failed to delete note"));
        co_return;
    }
    AppState::shared().editNotes([&id](QList<NoteItem>& notes) {
        notes.removeIf([&id](const NoteItem& note) { return note.id == id; });
    });
}
