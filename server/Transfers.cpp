/*
 * Helpers for the upload and download routes. They pull the file part, text fields and a usable
 * content type out of a multipart request, and stream a stored blob back with download headers.
 * Stored-file lookups select by both id and user_id inside a transaction. deleteStoredFile removes
 * the row before removing the blob on disk, and sendBlob's already-open descriptor keeps serving a
 * download that is under way.
 */
#include "Transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "Api.h"

namespace devserver {

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

// Keeps the RFC 3986 unreserved characters and writes every other byte as %XX in upper-case hex,
// one escape per UTF-8 byte; a space becomes %20.
std::string percentEncode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0f];
        }
    }
    return out;
}

// Builds both filename forms. The quoted ASCII fallback turns control bytes, non-ASCII bytes,
// quotes and backslashes into '_', and filename* carries the UTF-8 name. For "résumé.pdf" the
// fallback is "r__sum__.pdf" (é is two bytes) and filename* is r%C3%A9sum%C3%A9.pdf.
std::string contentDisposition(std::string_view kind, const std::string& filename) {
    std::string fallback;
    for (unsigned char c : filename) {
        fallback += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    }
    return std::string(kind) + "; filename=\"" + fallback + "\"; filename*=UTF-8''" +
           percentEncode(filename);
}

bool isMedia(std::string_view mimeType) {
    return mimeType.starts_with("image/") || mimeType.starts_with("video/");
}

StoredFile readStoredFile(Database& db, std::string_view table, const std::string& id,
                          const User& user, const std::string& what) {
    auto row = db.query("SELECT blob, mime_type, filename FROM " + std::string(table) +
                            " WHERE id = ? AND user_id = ?",
                        {id, user.id});
    if (!row.step()) {
        notFound(what);
    }
    return StoredFile{row.text(0), row.text(1), row.text(2)};
}

}  // namespace

const httplib::MultipartFormData& uploadedFile(const httplib::Request& req) {
    if (!req.is_multipart_form_data()) {
        badRequest("The upload must be multipart/form-data");
    }
    const auto it = req.files.find("file");
    if (it == req.files.end()) {
        badRequest("The upload has no \"file\" part");
    }
    return it->second;
}

std::optional<std::string> formField(const httplib::Request& req, const std::string& name) {
    const auto it = req.files.find(name);
    if (it == req.files.end()) {
        return std::nullopt;
    }
    return it->second.content;
}

// A declared type is kept only when it is non-empty, at most 255 bytes, contains a slash and is
// printable ASCII. Anything else, including a missing type, falls back to
// application/octet-stream.
std::string uploadedMimeType(const httplib::MultipartFormData& part) {
    const std::string& type = part.content_type;
    const bool sane = !type.empty() && type.size() <= 255 && type.find('/') != std::string::npos &&
                      std::all_of(type.begin(), type.end(),
                                  [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
    return sane ? type : std::string(kOctetStream);
}

void sendBlob(httplib::Response& res, const std::filesystem::path& blob,
              const std::string& mimeType, const std::string& filename, bool inlineMedia) {
    // Opened now, so a delete while the body streams cannot cut the download short.
    const int fd = ::open(blob.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("stored blob is missing");
    }
    // The descriptor is owned by a shared_ptr copied into the content provider, so it stays open
    // as long as the provider is held and is closed when the last copy goes.
    auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    // Seeking to the end gives the size the response declares as its length; pread below does not
    // depend on this file position.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        throw std::runtime_error("stored blob is unreadable");
    }
    const bool showInline = inlineMedia && isMedia(mimeType);
    res.status = 200;
    res.set_header("Content-Disposition",
                   contentDisposition(showInline ? "inline" : "attachment", filename));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy",
                   "sandbox; default-src 'none'; img-src 'self'; media-src 'self'; "
                   "style-src 'unsafe-inline'");
    res.set_content_provider(
        static_cast<std::size_t>(size), mimeType,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            const std::size_t want = std::min(length, sizeof buffer);
            // pread reads at the requested offset without moving a shared file position. Each call
            // sends at most 64 KiB, and the library calls again with later offsets until size
            // bytes are out. A read error or an early end of file returns false, which stops the
            // response.
            const ssize_t n = ::pread(*file, buffer, want, static_cast<off_t>(offset));
            if (n <= 0) {
                return false;
            }
            return sink.write(buffer, static_cast<std::size_t>(n));
        });
}

StoredFile findStoredFile(ApiContext& ctx, std::string_view table, const std::string& id,
                          const User& user, const std::string& what) {
    return ctx.db.transaction([&] { return readStoredFile(ctx.db, table, id, user, what); });
}

void deleteStoredFile(ApiContext& ctx, std::string_view table, const std::string& id,
                      const User& user, const std::string& what) {
    // The row is read (404 when missing or owned by someone else) and deleted in one transaction.
    // The blob is removed only after that returns, so a failed lookup leaves the file on disk.
    const auto stored = ctx.db.transaction([&] {
        auto found = readStoredFile(ctx.db, table, id, user, what);
        ctx.db.run("DELETE FROM " + std::string(table) + " WHERE id = ?", {id});
        return found;
    });
    ctx.blobs.remove(stored.blob);
}

}  // namespace devserver
