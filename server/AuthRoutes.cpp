/*
 * Registers GET /auth/me, which answers 200 with the id, email and plan of the user the router
 * supplies.
 */
#include "Api.h"

namespace devserver {

void registerAuthRoutes(ApiRouter& router, ApiContext&) {
    router.get("/auth/me", [](const httplib::Request&, httplib::Response& res, const User& user) {
        sendData(res, 200, {{"id", user.id}, {"email", user.email}, {"plan", user.plan}});
    });
}

}  // namespace devserver
