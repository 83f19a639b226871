/*
 * Talks to the service's /templates endpoints through the shared ApiClient and keeps AppState's
 * snippet list in line with what succeeded. A load replaces the list, a creation prepends to it
 * and a deletion removes by id; an update leaves the list to its caller. Creation, update and
 * deletion go through `ServiceRequest::attempt` with a message for their failure, and loading goes
 * through the `m_listLoad` member's `attempt`. Each of these acts on the list only when it yields
 * a result. The expansion instead catches `ApiFailure` itself.
 */
#include "templates/TemplateService.h"

#include "core/ApiClient.h"
#include "core/AppState.h"
#include "core/PercentEncoding.h"

namespace {

// Only the fields that are given go into the body.
void insertPresent(QJsonObject& body, const QString& key, const std::optional<QString>& value) {
    // An absent optional leaves the key out of the body entirely. A present but empty string is
    // still sent.
    if (value) {
        body.insert(key, *value);
    }
}

}  // namespace

TemplateService& TemplateService::shared() {
    // Made on first use and never deleted, so it stays alive for the rest of the program.
    static TemplateService* instance = new TemplateService;
    return *instance;
}

QCoro::Task<void> TemplateService::loadSnippets(std::optional<QString> search) {
    // Only the first 50 templates are asked for; no further pages are requested.
    QString path = QStringLiteral("/templates?pageSize=50");
    if (search && !search->isEmpty()) {
        // The search text is percent-encoded, so characters such as '&' or '=' in it stay inside
        // the one query value.
        path += QStringLiteral("&search=") + encodeQueryValue(*search);
    }
    auto response = co_await m_listLoad.attempt(ApiClient::shared().get<QList<SnippetItem>>(path),
                                                QStringLiteral("Failed to load templates"));
    if (response) {
        // A successful answer that carries no data empties the shared list instead of keeping the
        // old one.
        AppState::shared().setSnippets(std::move(response->data).value_or(QList<SnippetItem>{}));
    }
}

QCoro::Task<std::optional<SnippetItem>> TemplateService::createSnippet(
    QString shortcut, QString title, QString content, std::optional<QString> category) {
    QJsonObject body{{QStringLiteral("shortcut"), shortcut},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("content"), content}};
    insertPresent(body, QStringLiteral("category"), category);
    auto response = co_await ServiceRequest::attempt(
        ApiClient::shared().post<SnippetCreateResponse>(QStringLiteral("/templates"), body),
        QStringLiteral("Failed to create template"));
    // Either a failed request or an answer without a body counts as "not created", and the list is
    // left untouched.
    if (!response || !response->data) {
        co_return std::nullopt;
    }
    const SnippetCreateResponse& created = *response->data;
    SnippetItem snippet;
    // The id, the key and the timestamp come from the service's answer. The title, the content and
    // the category are the values that were sent.
    snippet.id = created.id;
    // The key as the service stored it, which may differ from the one sent.
    snippet.shortcut = created.shortcut;
    snippet.title = std::move(title);
    snippet.content = std::move(content);
    snippet.category = std::move(category);
    snippet.usageCount = 0;
    snippet.createdAt = created.createdAt;
    // A fresh template has no edits yet, so its update time equals its creation time.
    snippet.updatedAt = created.createdAt;
    // Prepended so the new template is first in the list before any reload.
    AppState::shared().editSnippets(
        [&snippet](QList<SnippetItem>& snippets) { snippets.prepend(snippet); });
    co_return snippet;
}

QCoro::Task<bool> TemplateService::updateSnippet(QString id, std::optional<QString> shortcut,
                                                 std::optional<QString> title,
                                                 std::optional<QString> content,
                                                 std::optional<QString> category) {
    QJsonObject body;
    insertPresent(body, QStringLiteral("shortcut"), shortcut);
    insertPresent(body, QStringLiteral("title"), title);
    insertPresent(body, QStringLiteral("content"), content);
    insertPresent(body, QStringLiteral("category"), category);
    // The id is encoded as one path segment, so a '/' in it cannot change which resource is
    // addressed.
    const auto response = co_await ServiceRequest::attempt(
        ApiClient::shared().put<SnippetUpdateResponse>(
            QStringLiteral("/templates/") + encodePathSegment(id), body),
        QStringLiteral("Failed to save template"));
    // Only whether the attempt produced an answer matters here; the answer's contents are not
    // read.
    co_return response.has_value();
}

QCoro::Task<void> TemplateService::deleteSnippet(QString id) {
    const bool deleted = co_await ServiceRequest::attempt(
        ApiClient::shared().deleteResource(QStringLiteral("/templates/") + encodePathSegment(id)),
        QStringLiteral("Failed to delete template"));
    // A failed deletion leaves the shared list as it was.
    if (!deleted) {
        co_return;
    }
    AppState::shared().editSnippets([&id](QList<SnippetItem>& snippets) {
        // Every entry with this id is removed, not only the first one.
        snippets.removeIf([&id](const SnippetItem& snippet) { return snippet.id == id; });
    });
}

QCoro::Task<std::optional<QString>> TemplateService::expandSnippet(QString shortcut) {
    // Called directly rather than through `ServiceRequest::attempt`, so a failure sets no status
    // message. Only `ApiFailure` is caught here.
    try {
        auto response = co_await ApiClient::shared().get<SnippetExpandResponse>(
            QStringLiteral("/templates/expand/") + encodePathSegment(shortcut));
        if (response.data) {
            co_return response.data->content;
        }
    } catch (const ApiFailure&) {
        // Copying a template does not depend on this answer; nothing to report.
    }
    co_return std::nullopt;
}
