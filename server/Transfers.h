#pragma once

#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

struct ApiContext;
struct User;

// The "file" part of a multipart upload; 400 when the body is not multipart or lacks it.
const httplib::MultipartFormData& uploadedFile(const httplib::Request& req);
// A plain text field of a multipart upload.
std::optional<std::string> formField(const httplib::Request& req, const std::string& name);
// The content type the uploader declared, when it is a sane header value.
std::string uploadedMimeType(const httplib::MultipartFormData& part);

// Streams a stored blob. Inline disposition only for images and video (the browser shows them);
// everything else is an attachment, and nothing served may run script on our origin.
void sendBlob(httplib::Response& res, const std::filesystem::path& blob,
              const std::string& mimeType, const std::string& filename, bool inlineMedia);

// Uploaded objects (captures, files, drops) share the columns id, user_id, blob, mime_type and
// filename. Both answer 404 for another user's id; `table` comes from code only.
struct StoredFile {
    std::string blob;
    std::string mimeType;
    std::string filename;
};
StoredFile findStoredFile(ApiContext& ctx, std::string_view table, const std::string& id,
                          const User& user, const std::string& what);
void deleteStoredFile(ApiContext& ctx, std::string_view table, const std::string& id,
                      const User& user, const std::string& what);

}  // namespace devserver
