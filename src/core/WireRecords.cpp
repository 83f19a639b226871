/*
 * Decodes each wire record from its JSON object by reading every key through JsonFields, with
 * `required` or `optional` chosen to match the type of the field it fills. Each function returns a
 * braced list that initializes the aggregate in field declaration order, so the order of reads
 * here must follow the order of fields in WireRecords.h. Many neighbouring fields share a type (id
 * and email, createdAt and updatedAt), so a swap would still compile and put values in the wrong
 * field.
 */
#include "core/WireRecords.h"

ApiError ApiError::fromJson(const JsonFields& json) {
    return {json.required<QString>("code"), json.required<QString>("message"),
            json.optional<qint64>("limitBytes")};
}

PaginationMeta PaginationMeta::fromJson(const JsonFields& json) {
    return {json.required<qint64>("page"), json.required<qint64>("pageSize"),
            json.required<qint64>("total"), json.required<qint64>("totalPages")};
}

UserInfo UserInfo::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"), json.required<QString>("email"),
            json.optional<QString>("name"), json.required<QString>("plan")};
}

CaptureItem CaptureItem::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"),          json.required<QString>("filename"),
            json.required<QString>("mimeType"),    json.required<qint64>("sizeBytes"),
            json.required<QString>("captureType"), json.required<QString>("createdAt"),
            json.optional<QString>("shareUrl")};
}

// Unlike NoteItem, `pinned` is read with optional here, so the record can hold nullopt, which is
// distinct from false.
ClipboardItem ClipboardItem::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"),           json.required<QString>("content"),
            json.required<QString>("entryType"),    json.optional<QString>("preview"),
            json.optional<QString>("sourceDevice"), json.optional<bool>("pinned"),
            json.required<QString>("createdAt")};
}

NoteItem NoteItem::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"),       json.required<QString>("title"),
            json.required<QString>("content"),  json.required<bool>("pinned"),
            json.optional<QString>("color"),    json.required<QString>("createdAt"),
            json.required<QString>("updatedAt")};
}

SnippetItem SnippetItem::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"),        json.required<QString>("shortcut"),
            json.required<QString>("title"),     json.required<QString>("content"),
            json.optional<QString>("category"),  json.required<qint64>("usageCount"),
            json.required<QString>("createdAt"), json.required<QString>("updatedAt")};
}

// Only id and createdAt are read as required because files and folders share this record;
// FileService::isFolder later tells them apart by a present name and an absent filename.
FileListEntry FileListEntry::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"),       json.optional<QString>("name"),
            json.optional<QString>("filename"), json.optional<QString>("mimeType"),
            json.optional<qint64>("sizeBytes"), json.optional<QString>("folderId"),
            json.optional<QString>("parentId"), json.required<QString>("createdAt")};
}

ShareItem ShareItem::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"),          json.optional<QString>("captureId"),
            json.optional<QString>("fileId"),      json.required<QString>("slug"),
            json.required<bool>("hasPassword"),    json.optional<QString>("expiresAt"),
            json.optional<qint64>("maxDownloads"), json.required<qint64>("downloadCount"),
            json.required<bool>("isActive"),       json.required<QString>("createdAt"),
            json.required<QString>("updatedAt")};
}

NoteCreateResponse NoteCreateResponse::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"), json.required<QString>("createdAt")};
}

SnippetCreateResponse SnippetCreateResponse::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"), json.required<QString>("shortcut"),
            json.required<QString>("createdAt")};
}

SnippetExpandResponse SnippetExpandResponse::fromJson(const JsonFields& json) {
    return {json.required<QString>("content")};
}

FolderCreateResponse FolderCreateResponse::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"), json.required<QString>("name")};
}

FileUploadResponse FileUploadResponse::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"), json.required<QString>("filename"),
            json.required<QString>("r2Key")};
}

// The id is the only field and is read as optional; FileDropService checks only whether the
// envelope's data arrived, not this id.
DropUploadResponse DropUploadResponse::fromJson(const JsonFields& json) {
    return {json.optional<QString>("id")};
}

ShareResponse ShareResponse::fromJson(const JsonFields& json) {
    return {json.required<QString>("id"), json.required<QString>("slug")};
}

// One decoder serves the note, template and share update replies, which all alias this type.
UpdatedResponse UpdatedResponse::fromJson(const JsonFields& json) {
    return {json.required<bool>("updated")};
}
