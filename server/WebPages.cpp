/*
 * Renders the server's HTML pages. sendPage wraps a body fragment in a complete document with the
 * shared stylesheet and a fixed set of response headers. sendMessagePage builds a
 * heading-and-paragraph body for it, and htmlEscape prepares text for placing into markup. The
 * body passed to sendPage is inserted as it is, so callers escape anything that comes from the
 * request.
 */
#include "WebPages.h"

namespace devserver {

namespace {

// The stylesheet is inlined into every page because the content policy below blocks style from any
// source; only inline style is allowed.
constexpr std::string_view kStyle = R"css(
  :root { color-scheme: light dark; --accent: #4f6bed; }
  * { box-sizing: border-box; }
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         font: 15px/1.5 system-ui, -apple-system, "Segoe UI", Cantarell, sans-serif;
         background: #f3f4f8; color: #1d1f27; }
  main { width: min(380px, calc(100vw - 32px)); padding: 32px; border-radius: 14px;
         background: #fff; box-shadow: 0 6px 28px rgba(20, 24, 40, .10); }
  .brand { font-weight: 700; font-size: 13px; letter-spacing: .06em; text-transform: uppercase;
           color: var(--accent); margin: 0 0 18px; }
  h1 { font-size: 21px; margin: 0 0 6px; }
  p { margin: 0 0 18px; color: #5b5f6e; }
  label { display: block; font-size: 13px; font-weight: 600; margin-bottom: 6px; }
  input { width: 100%; padding: 10px 12px; font: inherit; border: 1px solid #c9ccd6;
          border-radius: 8px; background: transparent; color: inherit; }
  input:focus { outline: 2px solid var(--accent); outline-offset: 1px; border-color: transparent; }
  button { width: 100%; margin-top: 16px; padding: 10px 12px; font: inherit; font-weight: 600;
           color: #fff; background: var(--accent); border: 0; border-radius: 8px; cursor: pointer; }
  button:hover { filter: brightness(1.08); }
  .error { color: #c62828; font-size: 13px; margin: 10px 0 0; }
  .note { font-size: 12px; margin: 18px 0 0; }
  main > :last-child { margin-bottom: 0; }
  @media (prefers-color-scheme: dark) {
    body { background: #15161b; color: #e8e9ee; }
    main { background: #1f2128; box-shadow: none; }
    p { color: #a3a7b5; }
    input { border-color: #3b3e4a; }
  }
)css";

}  // namespace

// Replaces the five characters that can end element text or a quoted attribute value, both quote
// kinds included, so escaped text stays inside the element or attribute it is placed in. All other
// bytes, UTF-8 included, pass through.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void sendPage(httplib::Response& res, int status, std::string_view title, const std::string& body) {
    res.status = status;
    // The sign-in form redirects to the quillnest: scheme, which form-action must allow.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' quillnest:; "
                   "frame-ancestors 'none'; base-uri 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    // no-store keeps the pages, including the sign-in form with its callback, out of caches.
    res.set_header("Cache-Control", "no-store");
    res.set_content(
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>" +
            htmlEscape(title) + " · Quillnest</title><style>" + std::string(kStyle) +
            "</style></head><body><main><p class=\"brand\">Quillnest</p>" + body +
            "</main></body></html>\n",
        "text/html; charset=utf-8");
}

void sendMessagePage(httplib::Response& res, int status, std::string_view title,
                     std::string_view message) {
    // Both the title and the message are escaped, so plain text containing < or & shows as
    // written.
    sendPage(res, status, title,
             "<h1>" + htmlEscape(title) + "</h1><p>" + htmlEscape(message) + "</p>");
}

}  // namespace devserver
