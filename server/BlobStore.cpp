/*
 * Keeps uploaded bytes as files in one root folder, under random names from newBlobName. write
 * puts the bytes into a name-plus-.part file, syncs it, renames it to the final name and syncs the
 * folder, so a finished name never shows partial content. The other methods map names to paths and
 * delete files while ignoring errors. removeUnreferenced deletes every regular file whose name is
 * not in a given set.
 */
#include "BlobStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Crypto.h"

namespace devserver {

namespace {

constexpr std::string_view kTempSuffix = ".part";

[[noreturn]] void failErrno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

BlobStore::BlobStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
}

std::string BlobStore::write(std::string_view bytes) {
    const std::string name = newBlobName();
    const auto finalPath = path(name);
    const auto tempPath = root_ / (name + std::string(kTempSuffix));
    // O_EXCL makes the open fail instead of reusing an existing file, and mode 0600 lets only the
    // server's user read the file.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        failErrno("cannot create blob");
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted write is retried, and short writes loop until every byte is out.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // close and unlink can overwrite errno, so it is saved for the error message.
            const int saved = errno;
            ::close(fd);
            ::unlink(tempPath.c_str());
            errno = saved;
            failErrno("cannot write blob");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tempPath.c_str());
        failErrno("cannot flush blob");
    }
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        failErrno("cannot store blob");
    }
    // Syncing the folder makes the rename itself durable. A failure here is ignored.
    if (const int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return name;
}

std::filesystem::path BlobStore::path(const std::string& name) const {
    return root_ / name;
}

void BlobStore::remove(const std::string& name) noexcept {
    std::error_code ignored;
    std::filesystem::remove(path(name), ignored);
}

void BlobStore::remove(const std::vector<std::string>& names) noexcept {
    for (const auto& name : names) {
        remove(name);
    }
}

void BlobStore::removeUnreferenced(const std::set<std::string>& referenced) {
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        const std::string name = entry.path().filename().string();
        // Leftover .part files never match a stored name, so this loop deletes them too.
        if (entry.is_regular_file() && !referenced.contains(name)) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

}  // namespace devserver
