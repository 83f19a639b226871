/*
 * Binds the shared API client to AuthService's current base URL and session token.
 */
#include "account/AccountApiSession.h"

#include "account/AuthService.h"
#include "core/ApiClient.h"

void AccountApiSession::install() {
    // Static, so the pointer the client keeps stays valid for the whole program.
    static AccountApiSession session;
    ApiClient::shared().setSession(&session);
}

QString AccountApiSession::baseURL() const {
    return AuthService::baseURL();
}

std::optional<QString> AccountApiSession::token() const {
    return AuthService::sessionToken();
}
