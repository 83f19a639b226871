/*
 * Shared plumbing for the server's JSON API: readers that type-check request bodies and query
 * parameters, the success and error envelopes, paged and filtered list queries, and reads, updates
 * and deletes limited to the signed-in user's rows. Problems are reported by throwing HttpError.
 * ApiRouter wraps every handler so that the bearer token is resolved to a User first and any
 * exception becomes an error envelope. installApiErrorHandlers answers what httplib rejects before
 * any handler runs, and leaves alone a body a handler already wrote.
 */
#include "Api.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>

#include "Timestamps.h"

namespace devserver {

namespace {

constexpr std::int64_t kMaxPageSize = 1000;

// The whole text must parse and be at least 1: "12x", "0", "-3", "+5" and numbers beyond int64 all
// throw 400; an absent parameter gives the fallback.
std::int64_t positiveParam(const httplib::Request& req, const char* key, std::int64_t fallback) {
    const auto text = queryParam(req, key);
    if (!text) {
        return fallback;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < 1) {
        badRequest(std::string("\"") + key + "\" must be a positive whole number");
    }
    return value;
}

// Escapes LIKE's wildcards and the escape character itself with a backslash, matching the ESCAPE
// '\' in addSearch, then wraps the text for a substring match: "50%_off" becomes "%50\%\_off%".
std::string likePattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

const char* codeForStatus(int status) {
    switch (status) {
        case 400:
            return "bad_request";
        case 401:
            return "unauthorized";
        case 404:
            return "not_found";
        case 405:
            return "method_not_allowed";
        case 413:
            return "payload_too_large";
        default:
            // Statuses not listed get "internal_error" from 500 up and plain "error" below.
            return status >= 500 ? "internal_error" : "error";
    }
}

std::string bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The header must start with "Bearer " exactly (case matters) and carry something after it;
    // otherwise the empty string comes back, which userForToken refuses.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return header.substr(prefix.size());
}

}  // namespace

void badRequest(const std::string& message) {
    throw HttpError(400, "bad_request", message);
}

void notFound(const std::string& what) {
    throw HttpError(404, "not_found", what + " not found");
}

void sendData(httplib::Response& res, int status, json data) {
    res.status = status;
    res.set_content(json{{"success", true}, {"data", std::move(data)}}.dump(), "application/json");
}

void sendDeleted(httplib::Response& res) {
    res.status = 200;
    res.set_content(R"({"success":true})", "application/json");
}

void sendError(httplib::Response& res, int status, std::string_view code,
               std::string_view message) {
    res.status = status;
    const json body{{"success", false}, {"error", {{"code", code}, {"message", message}}}};
    // The replace handler puts U+FFFD in place of invalid UTF-8, so a message carrying input bytes
    // (such as a parser's error text) still dumps instead of throwing.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

json jsonBody(const httplib::Request& req) {
    // Parsing with exceptions off yields a discarded value for bad input, including an empty body,
    // which becomes this 400 rather than a json exception.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        throw HttpError(400, "invalid_json", "The request body is not valid JSON");
    }
    if (!body.is_object()) {
        throw HttpError(400, "invalid_json", "The request body must be a JSON object");
    }
    return body;
}

std::optional<std::string> optionalString(const json& body, const char* key) {
    const auto it = body.find(key);
    // An explicit null counts as absent, so requiredString rejects null as missing while a value
    // of the wrong type gets its own message.
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        badRequest(std::string("\"") + key + "\" must be a string");
    }
    return it->get<std::string>();
}

std::string requiredString(const json& body, const char* key) {
    auto value = optionalString(body, key);
    if (!value) {
        badRequest(std::string("\"") + key + "\" is required");
    }
    return *value;
}

std::optional<bool> optionalBool(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_boolean()) {
        badRequest(std::string("\"") + key + "\" must be true or false");
    }
    return it->get<bool>();
}

std::optional<std::int64_t> optionalInteger(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer()) {
        badRequest(std::string("\"") + key + "\" must be a whole number");
    }
    return it->get<std::int64_t>();
}

std::optional<std::string> queryParam(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) {
        return std::nullopt;
    }
    return req.get_param_value(key);
}

std::optional<bool> boolParam(const httplib::Request& req, const char* key) {
    const auto text = queryParam(req, key);
    if (!text) {
        return std::nullopt;
    }
    // Only the exact words true and false are accepted; "1", "yes" or "True" give 400.
    if (*text == "true") {
        return true;
    }
    if (*text == "false") {
        return false;
    }
    badRequest(std::string("\"") + key + "\" must be true or false");
}

Page pageOf(const httplib::Request& req, std::int64_t defaultSize) {
    Page page;
    page.page = positiveParam(req, "page", 1);
    // The pageSize result is limit's fallback, so limit wins when both are given, yet pageSize is
    // still validated; page 3 with limit 20 gives offset 40.
    page.pageSize = positiveParam(req, "limit", positiveParam(req, "pageSize", defaultSize));
    page.pageSize = std::min(page.pageSize, kMaxPageSize);
    // With pageSize capped at 1000, this bound keeps offset(), (page - 1) * pageSize, from
    // overflowing int64.
    if (page.page > (std::numeric_limits<std::int64_t>::max() / kMaxPageSize)) {
        badRequest("\"page\" is too large");
    }
    return page;
}

SqlFilter::SqlFilter(std::string clause, std::vector<SqlValue> values)
    : where_(std::move(clause)), values_(std::move(values)) {}

void SqlFilter::add(const std::string& clause, std::vector<SqlValue> values) {
    // Each clause is parenthesised so an OR inside it cannot loosen the clauses already there; its
    // values are appended in placeholder order.
    where_ += " AND (" + clause + ")";
    values_.insert(values_.end(), values.begin(), values.end());
}

void SqlFilter::addSearch(const std::vector<std::string>& columns, std::string_view text) {
    std::string clause;
    std::vector<SqlValue> values;
    for (const auto& column : columns) {
        // The same escaped pattern is bound once per column: columns {title, body} give "title
        // LIKE ? ESCAPE '\' OR body LIKE ? ESCAPE '\'" with two copies of the pattern.
        clause += (clause.empty() ? "" : " OR ") + column + " LIKE ? ESCAPE '\\'";
        values.emplace_back(likePattern(text));
    }
    add(clause, std::move(values));
}

void sendListPage(httplib::Response& res, Database& db, std::string_view columns,
                  std::string_view source, const SqlFilter& filter, std::string_view orderBy,
                  const Page& page, const std::function<json(const Statement&)>& toJson) {
    const std::string from =
        std::string(" FROM ") + std::string(source) + " WHERE " + filter.where();
    json items = json::array();
    std::int64_t total = 0;
    // Count and page are read in one transaction so that the total belongs to the same data as the
    // rows.
    db.transaction([&] {
        auto count = db.query("SELECT COUNT(*)" + from, filter.values());
        count.step();
        total = count.integer(0);
        auto values = filter.values();
        // LIMIT and OFFSET are the last two placeholders of the query, so their values go after
        // the filter's.
        values.emplace_back(page.pageSize);
        values.emplace_back(page.offset());
        auto rows = db.query("SELECT " + std::string(columns) + from + " ORDER BY " +
                                 std::string(orderBy) + " LIMIT ? OFFSET ?",
                             values);
        while (rows.step()) {
            items.push_back(toJson(rows));
        }
    });
    res.status = 200;
    res.set_content(json{{"success", true},
                         {"data", std::move(items)},
                         {"pagination",
                          {{"page", page.page},
                           {"pageSize", page.pageSize},
                           {"total", total},
                           {"totalPages", (total + page.pageSize - 1) / page.pageSize}}}}
                        .dump(),
                    "application/json");
}

json readOwned(Database& db, std::string_view columns, std::string_view table,
               const std::string& id, const User& user, const std::string& what,
               const std::function<json(const Statement&)>& toJson) {
    // Matching on user_id as well as id makes another user's record look missing, so its existence
    // is not revealed.
    auto row = db.query("SELECT " + std::string(columns) + " FROM " + std::string(table) +
                            " WHERE id = ? AND user_id = ?",
                        {id, user.id});
    if (!row.step()) {
        notFound(what);
    }
    return toJson(row);
}

void updateOwned(Database& db, std::string_view table, const std::string& id, const User& user,
                 const ColumnChanges& changes, const std::string& what) {
    std::string sql = "UPDATE " + std::string(table) + " SET ";
    std::vector<SqlValue> values;
    for (const auto& [column, value] : changes) {
        sql += column + " = ?, ";
        values.push_back(value);
    }
    // Each changed column gets "col = ?, " and updated_at closes the list. With no changes the
    // no-op "id = id" still counts an existing row in db.changes(), so only a missing record gives
    // 404.
    sql += changes.empty() ? "id = id" : "updated_at = ?";
    if (!changes.empty()) {
        // Value order follows the placeholders: the changed values, then updated_at, then id and
        // user id.
        values.emplace_back(nowIso());
    }
    sql += " WHERE id = ? AND user_id = ?";
    values.emplace_back(id);
    values.emplace_back(user.id);
    db.transaction([&] {
        db.run(sql, values);
        // notFound throws from inside the transaction lambda, so the 404 leaves through
        // db.transaction.
        if (db.changes() == 0) {
            notFound(what);
        }
    });
}

void deleteOwned(Database& db, std::string_view table, const std::string& id, const User& user,
                 const std::string& what) {
    db.transaction([&] {
        db.run("DELETE FROM " + std::string(table) + " WHERE id = ? AND user_id = ?",
               {id, user.id});
        if (db.changes() == 0) {
            notFound(what);
        }
    });
}

void ApiRouter::get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, wrap(std::move(handler)));
}

void ApiRouter::post(const std::string& pattern, Handler handler) {
    server_.Post(pattern, wrap(std::move(handler)));
}

void ApiRouter::put(const std::string& pattern, Handler handler) {
    server_.Put(pattern, wrap(std::move(handler)));
}

void ApiRouter::del(const std::string& pattern, Handler handler) {
    server_.Delete(pattern, wrap(std::move(handler)));
}

httplib::Server::Handler ApiRouter::wrap(Handler handler) {
    // The router is gone once routes are set up: capture the context, not `this`.
    return [&accounts = context_.accounts, handler = std::move(handler)](
               const httplib::Request& req, httplib::Response& res) {
        try {
            const auto user = accounts.userForToken(bearerToken(req));
            if (!user) {
                // The header stays on the response, because sendError only sets the status and the
                // body.
                res.set_header("WWW-Authenticate", "Bearer");
                throw HttpError(401, "unauthorized", "A valid bearer token is required");
            }
            handler(req, res, *user);
        } catch (const HttpError& error) {
            sendError(res, error.status, error.code, error.what());
        } catch (const json::exception& error) {
            sendError(res, 400, "bad_request", error.what());
        } catch (const std::exception& error) {
            std::cerr << "quillnest-devserver: " << req.method << ' ' << req.path << ": "
                      << error.what() << std::endl;
            sendError(res, 500, "internal_error", "The server could not handle the request");
        }
    };
}

void installApiErrorHandlers(httplib::Server& server, std::size_t maxBodyBytes) {
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [maxBodyBytes](const httplib::Request&, httplib::Response& res) {
            // A non-empty body means a handler or the router already wrote an envelope, so httplib
            // keeps it as it is.
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            if (res.status == 413) {
                // The limit goes with the refusal, so that a client can refuse larger files
                // before sending them.
                const json body{{"success", false},
                                {"error",
                                 {{"code", codeForStatus(413)},
                                  {"message", "The request body is too large"},
                                  {"limitBytes", maxBodyBytes}}}};
                res.set_content(body.dump(), "application/json");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Any other status, such as 405, gets the generic message with the code that
            // codeForStatus picks for it.
            const std::string message = res.status == 404   ? "No such endpoint"
                                        : res.status == 400 ? "The request is malformed"
                                                            : "The request failed";
            sendError(res, res.status, codeForStatus(res.status), message);
            return httplib::Server::HandlerResponse::Handled;
        }));
}

}  // namespace devserver
