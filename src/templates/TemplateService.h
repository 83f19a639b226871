#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "core/ServiceRequest.h"
#include "core/WireRecords.h"

// Code templates ("snippets") under short keys: the list lives in `AppState::snippets`,
// failures become its status message. Never throws.
class TemplateService : public QObject {
    Q_OBJECT

public:
    static TemplateService& shared();

    // An absent or empty search lists everything (first page only).
    QCoro::Task<void> loadSnippets(std::optional<QString> search = std::nullopt);
    // The new template, already first in the list; nullopt when none was created.
    QCoro::Task<std::optional<SnippetItem>> createSnippet(QString shortcut, QString title,
                                                          QString content,
                                                          std::optional<QString> category);
    // Sends only the fields given; yields whether the service accepted the change. The list is
    // left for the caller to update.
    QCoro::Task<bool> updateSnippet(QString id, std::optional<QString> shortcut,
                                    std::optional<QString> title, std::optional<QString> content,
                                    std::optional<QString> category);
    QCoro::Task<void> deleteSnippet(QString id);
    // The service's expansion of a key (it also counts the use); nullopt on any failure,
    // without a status message.
    QCoro::Task<std::optional<QString>> expandSnippet(QString shortcut);

private:
    TemplateService() = default;
    LatestRequest m_listLoad;
};
