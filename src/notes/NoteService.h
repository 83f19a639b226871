#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "core/ServiceRequest.h"
#include "core/WireRecords.h"

// The user's notes: the list lives in `AppState::notes`, outcomes in its status message.
// Never throws.
class NoteService : public QObject {
    Q_OBJECT

public:
    static NoteService& shared();

    // An absent or empty search lists everything (first page only).
    QCoro::Task<void> loadNotes(std::optional<QString> search = std::nullopt);
    // The new, empty note, already first in the list; nullopt when none was created.
    QCoro::Task<std::optional<NoteItem>> createNote();
    // Sends only the fields given. Yields whether the service accepted the change; the list
    // is left for the caller to update.
    QCoro::Task<bool> updateNote(QString id, std::optional<QString> title,
                                 std::optional<QString> content, std::optional<bool> pinned,
                                 std::optional<QString> color);
    QCoro::Task<void> deleteNote(QString id);

private:
    NoteService() = default;
    LatestRequest m_listLoad;
};
