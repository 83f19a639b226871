#pragma once

#include <httplib.h>

#include "Api.h"

namespace devserver {

// The web app: the browser sign-in page and the public share links.
void registerWebApp(httplib::Server& server, ApiContext& context);

// Only callbacks into the desktop client may receive a token.
bool isAllowedCallback(std::string_view url);

}  // namespace devserver
