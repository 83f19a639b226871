/*
 * Plain aggregates that mirror the service's JSON answers, each with a static fromJson that reads
 * it from a JsonFields object. ApiResponse wraps any of them as the `data` of the common envelope,
 * so a caller decodes ApiResponse<T> and the envelope in turn decodes T, which may itself be a
 * list of records. Item records get memberwise equality, while the create, upload and update
 * replies carry just a few fields. Timestamps stay as the raw text the service sent, for
 * parseTimestamp to turn into moments.
 */
#pragma once

#include <optional>

#include <QList>
#include <QMetaType>
#include <QString>

#include "core/JsonDecoding.h"

// The records of the service's JSON API. They are only ever decoded, never encoded; field names
// are the JSON keys.

struct ApiError {
    QString code;
    QString message;
    // With a 413: the largest request body the service takes.
    std::optional<qint64> limitBytes;

    static ApiError fromJson(const JsonFields& json);
};

struct PaginationMeta {
    // The zero defaults only matter for a default-built value; fromJson sets all four fields.
    qint64 page = 0;
    qint64 pageSize = 0;
    qint64 total = 0;
    qint64 totalPages = 0;

    static PaginationMeta fromJson(const JsonFields& json);
};

// The envelope of every answer, generic over its payload.
template <typename T>
struct ApiResponse {
    bool success = false;
    // Holds the payload type itself, so a list answer is decoded with T being a QList of records,
    // as FileService does with QList<FileListEntry>.
    std::optional<T> data;
    std::optional<ApiError> error;
    std::optional<PaginationMeta> pagination;

    // Only `success` is read with required; data, error and pagination go through optional, so one
    // decoder serves answers with a payload, with an error, and with list paging.
    static ApiResponse fromJson(const JsonFields& json) {
        ApiResponse response;
        response.success = json.required<bool>("success");
        response.data = json.optional<T>("data");
        response.error = json.optional<ApiError>("error");
        response.pagination = json.optional<PaginationMeta>("pagination");
        return response;
    }
};

struct UserInfo {
    QString id;
    QString email;
    std::optional<QString> name;
    QString plan;

    static UserInfo fromJson(const JsonFields& json);
    // Defaulted equality compares every field in declaration order, optionals included, so two
    // records are equal only when each value and each optional's presence match.
    bool operator==(const UserInfo&) const = default;
};

struct CaptureItem {
    QString id;
    QString filename;
    QString mimeType;
    qint64 sizeBytes = 0;
    QString captureType;
    // Kept as the service's timestamp text; parseTimestamp gives the moment or nullopt.
    QString createdAt;
    std::optional<QString> shareUrl;

    static CaptureItem fromJson(const JsonFields& json);
    bool operator==(const CaptureItem&) const = default;
};

struct ClipboardItem {
    QString id;
    QString content;
    QString entryType;
    std::optional<QString> preview;
    std::optional<QString> sourceDevice;
    // Optional here while NoteItem::pinned is a plain bool, so this one can hold nullopt rather
    // than false.
    std::optional<bool> pinned;
    QString createdAt;

    static ClipboardItem fromJson(const JsonFields& json);
    bool operator==(const ClipboardItem&) const = default;
};

struct NoteItem {
    QString id;
    QString title;
    QString content;
    bool pinned = false;
    std::optional<QString> color;
    QString createdAt;
    QString updatedAt;

    static NoteItem fromJson(const JsonFields& json);
    bool operator==(const NoteItem&) const = default;
};

struct SnippetItem {
    QString id;
    QString shortcut;
    QString title;
    QString content;
    std::optional<QString> category;
    qint64 usageCount = 0;
    QString createdAt;
    QString updatedAt;

    static SnippetItem fromJson(const JsonFields& json);
    bool operator==(const SnippetItem&) const = default;
};

// Files and folders share one list; which fields each kind carries is the file service's rule.
struct FileListEntry {
    QString id;
    std::optional<QString> name;
    std::optional<QString> filename;
    std::optional<QString> mimeType;
    std::optional<qint64> sizeBytes;
    std::optional<QString> folderId;
    std::optional<QString> parentId;
    QString createdAt;

    static FileListEntry fromJson(const JsonFields& json);
    bool operator==(const FileListEntry&) const = default;
};

struct ShareItem {
    QString id;
    std::optional<QString> captureId;
    std::optional<QString> fileId;
    QString slug;
    // Only tells whether a password is set; the record carries no password.
    bool hasPassword = false;
    std::optional<QString> expiresAt;
    std::optional<qint64> maxDownloads;
    qint64 downloadCount = 0;
    bool isActive = false;
    QString createdAt;
    QString updatedAt;

    static ShareItem fromJson(const JsonFields& json);
    bool operator==(const ShareItem&) const = default;
};

// Replies to create and upload requests.

struct NoteCreateResponse {
    QString id;
    QString createdAt;

    static NoteCreateResponse fromJson(const JsonFields& json);
};

struct SnippetCreateResponse {
    QString id;
    QString shortcut;
    QString createdAt;

    static SnippetCreateResponse fromJson(const JsonFields& json);
};

struct SnippetExpandResponse {
    QString content;

    static SnippetExpandResponse fromJson(const JsonFields& json);
};

struct FolderCreateResponse {
    QString id;
    QString name;

    static FolderCreateResponse fromJson(const JsonFields& json);
};

struct FileUploadResponse {
    QString id;
    QString filename;
    QString r2Key;

    static FileUploadResponse fromJson(const JsonFields& json);
};

struct DropUploadResponse {
    std::optional<QString> id;

    static DropUploadResponse fromJson(const JsonFields& json);
};

// Replies that one service each reads.

// Creating a share link for a capture.
struct ShareResponse {
    QString id;
    QString slug;

    static ShareResponse fromJson(const JsonFields& json);
};

// Saving a note, updating a template or a share link: a bare confirmation.
struct UpdatedResponse {
    bool updated = false;

    static UpdatedResponse fromJson(const JsonFields& json);
};
using NoteUpdateResponse = UpdatedResponse;
using SnippetUpdateResponse = UpdatedResponse;
using ShareUpdateResponse = UpdatedResponse;

// Registers UserInfo with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(UserInfo)
