#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Accounts.h"
#include "BlobStore.h"
#include "Database.h"

namespace devserver {

using nlohmann::json;

struct ApiContext {
    Database& db;
    BlobStore& blobs;
    Accounts& accounts;
    std::string webBaseUrl;  // where share links point, e.g. http://127.0.0.1:5173
};

// Thrown by handlers; the router turns it into the error envelope.
class HttpError : public std::runtime_error {
public:
    HttpError(int httpStatus, std::string errorCode, const std::string& message)
        : std::runtime_error(message), status(httpStatus), code(std::move(errorCode)) {}
    int status;
    std::string code;
};

[[noreturn]] void badRequest(const std::string& message);
[[noreturn]] void notFound(const std::string& what);

// The envelope {"success", "data", "error", "pagination"}.
void sendData(httplib::Response& res, int status, json data);
void sendDeleted(httplib::Response& res);
void sendError(httplib::Response& res, int status, std::string_view code, std::string_view message);

// A JSON object body, or 400. Field readers check the type of a present, non-null value.
json jsonBody(const httplib::Request& req);
std::optional<std::string> optionalString(const json& body, const char* key);
std::string requiredString(const json& body, const char* key);
std::optional<bool> optionalBool(const json& body, const char* key);
std::optional<std::int64_t> optionalInteger(const json& body, const char* key);

// Query parameters.
std::optional<std::string> queryParam(const httplib::Request& req, const char* key);
std::optional<bool> boolParam(const httplib::Request& req, const char* key);

// One page of a list: "page" (from 1), "pageSize" or "limit" (the latter wins).
struct Page {
    std::int64_t page = 1;
    std::int64_t pageSize = 50;
    std::int64_t offset() const { return (page - 1) * pageSize; }
};
Page pageOf(const httplib::Request& req, std::int64_t defaultSize);

// WHERE clauses with their bound values; clause text comes from code only.
class SqlFilter {
public:
    SqlFilter(std::string clause, std::vector<SqlValue> values);
    void add(const std::string& clause, std::vector<SqlValue> values);
    // Case-insensitive substring match on any of the columns.
    void addSearch(const std::vector<std::string>& columns, std::string_view text);
    const std::string& where() const { return where_; }
    const std::vector<SqlValue>& values() const { return values_; }

private:
    std::string where_;
    std::vector<SqlValue> values_;
};

// Counts and reads one page of `source` (a table name or a sub-select from code) in one
// transaction and answers it with its pagination. `toJson` maps the current row.
void sendListPage(httplib::Response& res, Database& db, std::string_view columns,
                  std::string_view source, const SqlFilter& filter, std::string_view orderBy,
                  const Page& page, const std::function<json(const Statement&)>& toJson);

// One row of the user's own records, or 404 (also for another user's id). Inside a transaction.
json readOwned(Database& db, std::string_view columns, std::string_view table,
               const std::string& id, const User& user, const std::string& what,
               const std::function<json(const Statement&)>& toJson);
// Sets the given columns (names from code) and updated_at of one of the user's own records,
// or 404. No columns: only checks that the record exists. Opens its own transaction.
using ColumnChanges = std::vector<std::pair<std::string, SqlValue>>;
void updateOwned(Database& db, std::string_view table, const std::string& id, const User& user,
                 const ColumnChanges& changes, const std::string& what);
// Deletes one of the user's own records, or 404. Opens its own transaction.
void deleteOwned(Database& db, std::string_view table, const std::string& id, const User& user,
                 const std::string& what);

// Routes that need a signed-in user. Errors thrown inside become envelopes.
class ApiRouter {
public:
    using Handler =
        std::function<void(const httplib::Request&, httplib::Response&, const User& user)>;

    ApiRouter(httplib::Server& server, ApiContext& context) : server_(server), context_(context) {}

    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void put(const std::string& pattern, Handler handler);
    void del(const std::string& pattern, Handler handler);

private:
    httplib::Server::Handler wrap(Handler handler);

    httplib::Server& server_;
    ApiContext& context_;
};

// Envelopes for what the router never sees: unknown paths, 413, unparsable requests.
void installApiErrorHandlers(httplib::Server& server, std::size_t maxBodyBytes);

// Resource routes, one function per resource.
void registerAuthRoutes(ApiRouter& router, ApiContext& context);
void registerCaptureRoutes(ApiRouter& router, ApiContext& context);
void registerClipboardRoutes(ApiRouter& router, ApiContext& context);
void registerFileRoutes(ApiRouter& router, ApiContext& context);
void registerDropRoutes(ApiRouter& router, ApiContext& context);
void registerNoteRoutes(ApiRouter& router, ApiContext& context);
void registerTemplateRoutes(ApiRouter& router, ApiContext& context);
void registerShareRoutes(ApiRouter& router, ApiContext& context);

// Removes drops past their 24 hours, records and blobs.
void purgeExpiredDrops(ApiContext& context);

}  // namespace devserver
