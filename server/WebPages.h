#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace devserver {

std::string htmlEscape(std::string_view text);

// Sends one small self-contained HTML page; `body` is markup built with htmlEscape.
void sendPage(httplib::Response& res, int status, std::string_view title, const std::string& body);

// A short message page (404, 410, bad links).
void sendMessagePage(httplib::Response& res, int status, std::string_view title,
                     std::string_view message);

}  // namespace devserver
