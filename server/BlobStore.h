#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// Uploaded bytes live in one folder under generated names; ids and user-given names never
// become paths. Writes are atomic (temporary file, fsync, rename).
class BlobStore {
public:
    explicit BlobStore(std::filesystem::path root);

    std::string write(std::string_view bytes);
    // Writes the bytes, then lets `record` store the name; the blob goes again if that throws.
    template <typename F>
    std::string writeThen(std::string_view bytes, F&& record) {
        std::string name = write(bytes);
        try {
            record(name);
        } catch (...) {
            remove(name);
            throw;
        }
        return name;
    }
    std::filesystem::path path(const std::string& name) const;
    void remove(const std::string& name) noexcept;
    void remove(const std::vector<std::string>& names) noexcept;

    // Start-up housekeeping: drops half-written files and blobs no record refers to.
    void removeUnreferenced(const std::set<std::string>& referenced);

private:
    std::filesystem::path root_;
};

}  // namespace devserver
