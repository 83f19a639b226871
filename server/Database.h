#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace devserver {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

inline SqlValue nullable(const std::optional<std::string>& text) {
    return text ? SqlValue(*text) : SqlValue(nullptr);
}

// One prepared statement; values are always bound, never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    Statement& bind(int index, const SqlValue& value);
    Statement& bindAll(const std::vector<SqlValue>& values);

    // Advances to the next row; false once the statement is done.
    bool step();
    void run();

    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A single SQLite connection (WAL) shared by the request threads. All access goes through
// transaction(), which serialises the threads and commits or rolls back as a whole.
class Database {
public:
    explicit Database(const std::filesystem::path& file);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    template <typename F>
    auto transaction(F&& work) {
        std::lock_guard guard(mutex_);
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                exec("COMMIT");
            } else {
                auto result = work();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
    }

    // Only inside transaction().
    Statement query(std::string_view sql, const std::vector<SqlValue>& values = {});
    void run(std::string_view sql, const std::vector<SqlValue>& values = {});
    // The first column of every row as text.
    std::vector<std::string> texts(std::string_view sql, const std::vector<SqlValue>& values = {});
    std::int64_t changes() const;
    void exec(std::string_view sql);

private:
    void createSchema();

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace devserver
