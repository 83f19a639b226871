#include "Database.h"

#include <stdexcept>

namespace devserver {

namespace {

// [[noreturn]] lets callers such as step end without a return statement after calling it.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Every table except sessions has a seq AUTOINCREMENT key next to its text id, and the list routes
// order by created_at then seq. Child rows reference users, folders, captures or files with ON
// DELETE CASCADE. The cascades act only because the constructor turns foreign_keys on.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    plan TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS captures (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    capture_type TEXT NOT NULL,
    blob TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS clipboard (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    content TEXT NOT NULL,
    entry_type TEXT NOT NULL,
    preview TEXT NOT NULL,
    source_device TEXT,
    pinned INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    parent_id TEXT REFERENCES folders(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS files (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    folder_id TEXT REFERENCES folders(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    blob TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS drops (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    filename TEXT NOT NULL,
    mime_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    source_device TEXT,
    blob TEXT NOT NULL,
    created_at TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS notes (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    title TEXT NOT NULL,
    content TEXT NOT NULL,
    pinned INTEGER NOT NULL DEFAULT 0,
    color TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS templates (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    shortcut TEXT NOT NULL,
    title TEXT NOT NULL,
    content TEXT NOT NULL,
    category TEXT,
    usage_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    UNIQUE (user_id, shortcut)
);
CREATE TABLE IF NOT EXISTS shares (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    capture_id TEXT REFERENCES captures(id) ON DELETE CASCADE,
    file_id TEXT REFERENCES files(id) ON DELETE CASCADE,
    slug TEXT NOT NULL UNIQUE,
    password_hash TEXT,
    expires_at TEXT,
    max_downloads INTEGER,
    download_count INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS captures_user ON captures(user_id, created_at);
CREATE INDEX IF NOT EXISTS clipboard_user ON clipboard(user_id, created_at);
CREATE INDEX IF NOT EXISTS folders_parent ON folders(user_id, parent_id);
CREATE INDEX IF NOT EXISTS files_folder ON files(user_id, folder_id);
CREATE INDEX IF NOT EXISTS drops_expiry ON drops(expires_at);
CREATE INDEX IF NOT EXISTS notes_user ON notes(user_id, created_at);
CREATE INDEX IF NOT EXISTS shares_user ON shares(user_id, created_at);
CREATE INDEX IF NOT EXISTS shares_capture ON shares(capture_id);
CREATE INDEX IF NOT EXISTS shares_file ON shares(file_id);
)sql";

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The byte length is passed, so sql need not end in NUL. Only the first statement is compiled,
    // because the tail pointer is discarded.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        fail(db, "prepare");
    }
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    // Nulling the source's handle stops its destructor from finalizing a statement that this
    // object now owns. Finalizing null does nothing.
    other.stmt_ = nullptr;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the text. The values vector, often a temporary, can
        // therefore be destroyed before the statement steps.
        rc = sqlite3_bind_text64(stmt_, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *number);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::bindAll(const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite parameters are 1-based, so values[0] binds to the first ?.
        bind(static_cast<int>(i + 1), values[i]);
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(db_, "step");
}

void Statement::run() {
    // Steps to the end and discards any rows. For INSERT, UPDATE and DELETE, this is where the
    // change happens.
    while (step()) {
    }
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count so that the count matches the returned text. A
    // NULL column gives an empty string.
    const auto* bytes = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size))
                 : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    // The storage type is checked so that NULL can be told apart from an empty string.
    // optionalInteger does the same for zero.
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return text(column);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return integer(column);
}

Database::Database(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // On failure sqlite3_open_v2 usually still returns a handle, which holds the message and
        // must still be closed. A null handle means allocation failed.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open database " + file.string() + ": " + message);
    }
    // Waits up to 5000 ms for a lock held elsewhere before reporting busy.
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Foreign-key enforcement is set per connection and is off unless turned on here.
    exec("PRAGMA foreign_keys=ON");
    createSchema();
}

Database::~Database() {
    sqlite3_close(db_);
}

void Database::createSchema() {
    // Holds the same mutex as transaction() while the whole schema script runs.
    std::lock_guard guard(mutex_);
    exec(kSchema);
}

Statement Database::query(std::string_view sql, const std::vector<SqlValue>& values) {
    Statement statement(db_, sql);
    statement.bindAll(values);
    return statement;
}

void Database::run(std::string_view sql, const std::vector<SqlValue>& values) {
    query(sql, values).run();
}

std::vector<std::string> Database::texts(std::string_view sql,
                                         const std::vector<SqlValue>& values) {
    std::vector<std::string> out;
    auto rows = query(sql, values);
    // Collects column 0 of each row until the statement is done. No rows gives an empty vector.
    while (rows.step()) {
        out.push_back(rows.text(0));
    }
    return out;
}

std::int64_t Database::changes() const {
    // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection, so
    // read it before another statement runs.
    return sqlite3_changes64(db_);
}

void Database::exec(std::string_view sql) {
    char* error = nullptr;
    // sqlite3_exec needs NUL-terminated text and runs every statement in it, which the
    // multi-statement schema relies on.
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the error message, so it is copied before sqlite3_free releases it.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sql: " + message);
    }
}

}  // namespace devserver
