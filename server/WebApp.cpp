/*
 * Serves the browser side of the development server: a sign-in form that hands a session token to
 * the desktop client through a custom-scheme callback, and public share links under /s/. Share
 * requests go through handleShare. It loads the link with findShare and rejects missing, disabled,
 * expired or used-up links. It gates password-protected links with one PasswordAttempts limiter
 * shared by the GET and POST routes, then counts and streams the file in serveShare.
 * registerWebApp also installs HTML error and exception pages for the whole server.
 */
#include "WebApp.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include "Crypto.h"
#include "Timestamps.h"
#include "Transfers.h"
#include "WebPages.h"

namespace devserver {

namespace {

constexpr std::string_view kCallbackScheme = "quillnest:";
// At most five admitted answers per link and client address within any fifteen-minute window; once
// five are held, the next waits until the oldest ages out.
constexpr std::size_t kMaxWrongPasswords = 5;
constexpr auto kWrongPasswordWindow = std::chrono::minutes(15);

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The callback with "token" added as a query item, before any fragment.
std::string callbackWithToken(const std::string& callback, const std::string& token) {
    // Example: "app:done#top" becomes "app:done?token=T#top", and "app:done?a=1" becomes
    // "app:done?a=1&token=T". A base already ending in ? or & gets no extra separator.
    const auto hash = callback.find('#');
    std::string base = callback.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : callback.substr(hash);
    if (base.find('?') == std::string::npos) {
        base += '?';
    } else if (base.back() != '?' && base.back() != '&') {
        base += '&';
    }
    return base + "token=" + token + fragment;
}

void sendLoginPage(httplib::Response& res, int status, const std::string& callback,
                   const std::string& email, std::string_view error) {
    // The callback travels in a hidden field so the POST can redirect to it. It and the e-mail
    // come straight from the request, which is why both are escaped.
    std::string body =
        "<h1>Sign in</h1><p>Sign in to connect Tallyhand to your workspace.</p>"
        "<form method=\"post\" action=\"/login\">"
        "<input type=\"hidden\" name=\"callbackURL\" value=\"" +
        htmlEscape(callback) +
        "\"><label for=\"email\">E-mail</label>"
        "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"email\" required "
        "autofocus placeholder=\"you@example.com\" value=\"" +
        htmlEscape(email) + "\">";
    if (!error.empty()) {
        body += "<p class=\"error\" role=\"alert\">" + htmlEscape(error) + "</p>";
    }
    body +=
        "<button type=\"submit\">Continue</button></form>"
        "<p class=\"note\">Development server: the account is created on first sign-in; "
        "no password is needed.</p>";
    sendPage(res, status, "Sign in", body);
}

void sendBadCallback(httplib::Response& res) {
    sendMessagePage(res, 400, "Invalid sign-in link",
                    "This sign-in link does not come from the Tallyhand desktop app. Start the "
                    "sign-in again from the app.");
}

struct SharedObject {
    std::string shareId;
    bool active = false;
    std::optional<std::string> passwordHash;
    std::optional<std::string> expiresAt;
    std::optional<std::int64_t> maxDownloads;
    std::int64_t downloadCount = 0;
    StoredFile file;
};

// Joins the share to either a capture or a file, and the COALESCEs take whichever side matched.
// When column 6 (the blob) is NULL neither side joined, and the share is reported as missing.
std::optional<SharedObject> findShare(Database& db, const std::string& slug) {
    return db.transaction([&]() -> std::optional<SharedObject> {
        auto row = db.query(
            "SELECT shares.id, shares.is_active, shares.password_hash, shares.expires_at, "
            "shares.max_downloads, shares.download_count, "
            "COALESCE(captures.blob, files.blob), COALESCE(captures.mime_type, files.mime_type), "
            "COALESCE(captures.filename, files.filename) FROM shares "
            "LEFT JOIN captures ON captures.id = shares.capture_id "
            "LEFT JOIN files ON files.id = shares.file_id WHERE shares.slug = ?",
            {slug});
        if (!row.step() || !row.optionalText(6)) {
            return std::nullopt;
        }
        return SharedObject{row.text(0),
                            row.boolean(1),
                            row.optionalText(2),
                            row.optionalText(3),
                            row.optionalInteger(4),
                            row.integer(5),
                            {row.text(6), row.text(7), row.text(8)}};
    });
}

bool isExpired(const SharedObject& share) {
    if (!share.expiresAt) {
        return false;
    }
    const auto when = parseIsoTime(*share.expiresAt);
    // A share without an expiry never expires. It counts as expired only when the stored value
    // parses and is at or before the current time.
    return when && *when <= std::time(nullptr);
}

bool isExhausted(const SharedObject& share) {
    // No limit means never exhausted; with max_downloads 3 the link is used up once download_count
    // reaches 3.
    return share.maxDownloads && share.downloadCount >= *share.maxDownloads;
}

void sendExhausted(httplib::Response& res) {
    sendMessagePage(res, 410, "Link used up", "This link has reached its download limit.");
}

void sendPasswordPage(httplib::Response& res, int status, const std::string& slug,
                      std::string_view error) {
    std::string body =
        "<h1>Password required</h1><p>This shared item is protected by a password.</p>"
        "<form method=\"post\" action=\"/s/" +
        htmlEscape(slug) +
        "\"><label for=\"password\">Password</label>"
        "<input id=\"password\" name=\"password\" type=\"password\" required autofocus>";
    if (!error.empty()) {
        body += "<p class=\"error\" role=\"alert\">" + htmlEscape(error) + "</p>";
    }
    body += "<button type=\"submit\">Open</button></form>";
    sendPage(res, status, "Password required", body);
}

// Password answers per link and client address over a sliding window. An answer counts from
// its admission, so parallel guesses cannot slip past the limit, and is taken back when it
// was right: only wrong answers hold a client up.
class PasswordAttempts {
public:
    // Counts an answer, or tells how long until the next one is admitted.
    std::optional<std::chrono::seconds> admit(const std::string& key) {
        // Every admit first drops timestamps older than the window for all keys and erases keys
        // left empty, so the map only holds clients active within the last window.
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        forgetBefore(now - kWrongPasswordWindow);
        auto& times = attempts_[key];
        // Example: with five answers held and the oldest ten minutes old, the wait is 15 − 10 = 5
        // minutes, returned as 300 seconds (rounded up). A refused answer is not recorded.
        if (times.size() >= kMaxWrongPasswords) {
            return std::chrono::ceil<std::chrono::seconds>(times.front() + kWrongPasswordWindow -
                                                           now);
        }
        times.push_back(now);
        return std::nullopt;
    }

    // Removes the newest recorded answer for the key, undoing an admission whose password proved
    // right; an absent key is left alone.
    void forgive(const std::string& key) {
        std::lock_guard lock(mutex_);
        if (const auto it = attempts_.find(key); it != attempts_.end() && !it->second.empty()) {
            it->second.pop_back();
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // Each deque is in admission order, because times are pushed under the lock from a steady
    // clock. That lets pruning stop at the first entry newer than limit.
    void forgetBefore(Clock::time_point limit) {
        for (auto it = attempts_.begin(); it != attempts_.end();) {
            auto& times = it->second;
            while (!times.empty() && times.front() <= limit) {
                times.pop_front();
            }
            it = times.empty() ? attempts_.erase(it) : std::next(it);
        }
    }

    std::mutex mutex_;
    // Keyed by share id plus client address; each deque holds the admission times still inside the
    // window.
    std::map<std::string, std::deque<Clock::time_point>> attempts_;
};

void sendTooManyAttempts(httplib::Response& res, std::chrono::seconds wait) {
    // Retry-After carries exact seconds, while the page rounds up to whole minutes, so 61 seconds
    // reads as 2 minutes.
    const auto minutes = std::chrono::ceil<std::chrono::minutes>(wait).count();
    res.set_header("Retry-After", std::to_string(wait.count()));
    sendMessagePage(res, 429, "Too many attempts",
                    "Too many wrong passwords were given for this link. Try again in " +
                        std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes."));
}

// Counts the download (not for HEAD) only while the link is still under its limit.
void serveShare(ApiContext& ctx, const httplib::Request& req, httplib::Response& res,
                const SharedObject& share) {
    if (req.method != "HEAD") {
        // The WHERE clause repeats the active and limit checks, so when parallel requests race for
        // the last download only one UPDATE matches. changes() tells which one it was, and the
        // other request gets 410.
        const bool counted = ctx.db.transaction([&] {
            ctx.db.run(
                "UPDATE shares SET download_count = download_count + 1 WHERE id = ? AND "
                "is_active = 1 AND (max_downloads IS NULL OR download_count < max_downloads)",
                {share.shareId});
            return ctx.db.changes() == 1;
        });
        if (!counted) {
            sendExhausted(res);
            return;
        }
    }
    // Passing true lets sendBlob show images and video inline.
    sendBlob(res, ctx.blobs.path(share.file.blob), share.file.mimeType, share.file.filename, true);
}

void handleShare(ApiContext& ctx, PasswordAttempts& attempts, const httplib::Request& req,
                 httplib::Response& res) {
    const std::string slug = req.matches[1].str();
    // Checks run in a fixed order: unknown or disabled links answer 404, then expiry 410, then
    // download limit 410, and only then the password. A dead link therefore never asks for a
    // password.
    const auto share = findShare(ctx.db, slug);
    if (!share || !share->active) {
        sendMessagePage(res, 404, "Link not found",
                        "This link does not exist or has been disabled by its owner.");
        return;
    }
    if (isExpired(*share)) {
        sendMessagePage(res, 410, "Link expired", "This link has expired.");
        return;
    }
    if (isExhausted(*share)) {
        sendExhausted(res);
        return;
    }
    if (share->passwordHash) {
        // Any non-POST request on a protected link only shows the form. The form posts back to the
        // same /s/ path, which this handler also serves.
        if (req.method != "POST") {
            sendPasswordPage(res, 200, slug, "");
            return;
        }
        const std::string attemptKey = share->shareId + ' ' + req.remote_addr;
        // The answer is admitted before the hash is checked, so a blocked client gets 429 without
        // any password verification.
        if (const auto wait = attempts.admit(attemptKey)) {
            sendTooManyAttempts(res, *wait);
            return;
        }
        if (!verifyPassword(req.get_param_value("password"), *share->passwordHash)) {
            sendPasswordPage(res, 403, slug, "That password is not right.");
            return;
        }
        // A right answer is withdrawn from the count, so only wrong answers use up the five slots.
        attempts.forgive(attemptKey);
    }
    serveShare(ctx, req, res, *share);
}

}  // namespace

// Requires the callback scheme as a prefix and at most 2048 characters. It rejects any space,
// control byte or non-ASCII byte.
bool isAllowedCallback(std::string_view url) {
    if (!url.starts_with(kCallbackScheme) || url.size() > 2048) {
        return false;
    }
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

void registerWebApp(httplib::Server& server, ApiContext& ctx) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        sendMessagePage(res, 200, "Quillnest development server",
                        "Sign in from the Tallyhand desktop app. Shared links open under /s/.");
    });

    server.Get("/login", [](const httplib::Request& req, httplib::Response& res) {
        const std::string callback = req.get_param_value("callbackURL");
        if (!isAllowedCallback(callback)) {
            sendBadCallback(res);
            return;
        }
        sendLoginPage(res, 200, callback, "", "");
    });

    server.Post("/login", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // The callback is checked again on POST because the hidden form field is request data like
        // any other.
        const std::string callback = req.get_param_value("callbackURL");
        if (!isAllowedCallback(callback)) {
            sendBadCallback(res);
            return;
        }
        const std::string email = trimmed(req.get_param_value("email"));
        if (!isValidEmail(email)) {
            sendLoginPage(res, 400, callback, email,
                          "Enter an e-mail address such as you@example.com.");
            return;
        }
        // findOrCreate makes the account on first sign-in with this address, and a session token
        // is issued for every successful POST.
        const User user = ctx.accounts.findOrCreate(email);
        // The redirect URL carries the token, so no-store and no-referrer keep it out of caches
        // and Referer headers. 303 makes the client follow with a GET.
        res.set_header("Cache-Control", "no-store");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_redirect(callbackWithToken(callback, ctx.accounts.issueSession(user)), 303);
    });

    // The limiter lives in a shared_ptr copied into the handler. It therefore outlives this
    // function, and one instance serves both share routes.
    const auto attempts = std::make_shared<PasswordAttempts>();
    const auto share = [&ctx, attempts](const httplib::Request& req, httplib::Response& res) {
        handleShare(ctx, *attempts, req, res);
    };
    server.Get(R"(/s/([^/]+))", share);
    server.Post(R"(/s/([^/]+))", share);

    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                     httplib::Response& res) {
        // A response that already has a body keeps it; only empty error responses get the HTML
        // page, with 404 worded separately.
        if (!res.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (res.status == 404) {
            sendMessagePage(res, 404, "Not found", "There is nothing at this address.");
        } else {
            sendMessagePage(res, res.status, "Request failed", "The request could not be handled.");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            // Rethrowing is the only way to reach the message. Standard exceptions are logged with
            // method and path, others are dropped without a log line, and either way the client
            // sees the generic 500 page.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::cerr << "quillnest-devserver: " << req.method << ' ' << req.path << ": "
                          << e.what() << std::endl;
            } catch (...) {
            }
            sendMessagePage(res, 500, "Server error", "Something went wrong on the server.");
        });
}

}  // namespace devserver
