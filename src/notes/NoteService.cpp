/*
 * Talks to the notes endpoints through the shared ApiClient and keeps AppState's note list in step
 * with what the service confirmed. Listing goes through the m_listLoad member, while create,
 * update and delete go through ServiceRequest::attempt, each with its own failure message.
 * Creating prepends the new note and deleting removes it by id in AppState. Updating changes
 * nothing locally and only reports whether the request went through.
 */
#include "notes/NoteService.h"

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"

NoteService& NoteService::shared() {
    // Created on first call and never deleted, so every reference handed out stays valid for the
    // rest of the run.
    static NoteService* instance = new NoteService;
    return *instance;
}

QCoro::Task<void> NoteService::loadNotes(std::optional<QString> search) {
    // Only one page of 50 notes is asked for; no later pages are ever requested.
    QString path = QStringLiteral("/notes?pageSize=50");
    // An empty search is treated like none, so no empty search parameter is sent; any other text
    // is appended after being run through encodeQueryValue.
    if (search && !search->isEmpty()) {
        path += QStringLiteral("&search=") + encodeQueryValue(*search);
    }
    auto response = co_await m_listLoad.attempt(ApiClient::shared().get<QList<NoteItem>>(path),
                                                QStringLiteral("Failed to load notes"));
    // On failure the current list is kept as it was; a success that carries no data clears the
    // list.
    if (response) {
        AppState::shared().setNotes(std::move(response->data).value_or(QList<NoteItem>{}));
    }
}

QCoro::Task<std::optional<NoteItem>> NoteService::createNote() {
    // Both fields start empty; id and creation time come back in the response.
    const QJsonObject body{{QStringLiteral("title"), QString()},
                           {QStringLiteral("content"), QString()}};
    auto response = co_await ServiceRequest::attempt(
        ApiClient::shared().post<NoteCreateResponse>(QStringLiteral("/notes"), body),
        QStringLiteral("Failed to create note"));
    if (!response || !response->data) {
        co_return std::nullopt;
    }
    const NoteCreateResponse& created = *response->data;
    // The local record is built from the response alone: updatedAt equals createdAt, pinned is
    // false, and every other field keeps the NoteItem default.
    NoteItem note;
    note.id = created.id;
    note.pinned = false;
    note.createdAt = created.createdAt;
    note.updatedAt = created.createdAt;
    AppState::shared().editNotes([&note](QList<NoteItem>& notes) { notes.prepend(note); });
    co_return note;
}

QCoro::Task<bool> NoteService::updateNote(QString id, std::optional<QString> title,
                                          std::optional<QString> content,
                                          std::optional<bool> pinned,
                                          std::optional<QString> color) {
    // Fields passed as nullopt are left out of the body, so a call with all four absent sends an
    // empty JSON object.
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
    const auto response = co_await ServiceRequest::attempt(
        ApiClient::shared().put<NoteUpdateResponse>(
            QStringLiteral("/notes/") + encodePathSegment(id), body),
        QStringLiteral("Failed to save note"));
    // True only when attempt produced a response; the response data is not inspected.
    co_return response.has_value();
}

QCoro::Task<void> NoteService::deleteNote(QString id) {
    const bool deleted = co_await ServiceRequest::attempt(
        ApiClient::shared().deleteResource(QStringLiteral("/notes/") + encodePathSegment(id)),
        QStringLiteral("Failed to delete note"));
    // On a failed delete the note stays in the list.
    if (!deleted) {
        co_return;
    }
    // Removes every entry with this id, duplicates included.
    AppState::shared().editNotes([&id](QList<NoteItem>& notes) {
        notes.removeIf([&id](const NoteItem& note) { return note.id == id; });
    });
}
