#include "account/AccountApiSession.h"

#include "account/AuthService.h"
#include "account/KeychainHelper.h"
#include "core/ApiClient.h"

void AccountApiSession::install() {
    static AccountApiSession session;
    ApiClient::shared().setSession(&session);
}

QString AccountApiSession::baseURL() const {
    return AuthService::baseURL();
}

std::optional<QString> AccountApiSession::token() const {
    return KeychainHelper::shared().get(AuthService::kTokenKey);
}
