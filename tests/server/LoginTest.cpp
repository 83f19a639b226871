/*
 * Exercises the web login form that hands an API token to the app's callback URL. The tests cover
 * how the form renders, the 303 redirect carrying the token (checked against /auth/me), rejection
 * of any callback outside the exact lowercase app scheme, and HTML escaping of echoed input.
 */
#include "ServerFixture.h"

namespace devserver::test {
namespace {

class Login : public ServerTest {};

TEST_F(Login, PageShowsAFormForTheAppCallback) {
    // The callback arrives percent-encoded and must be echoed decoded as the form's hidden value.
    const auto page = web().Get("/login?callbackURL=quillnest%3A%2F%2Fauth%2Fcallback");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("name=\"email\""), std::string::npos);
    EXPECT_NE(page->body.find("value=\"quillnest://auth/callback\""), std::string::npos);
}

TEST_F(Login, SignInRedirectsToTheAppWithAWorkingToken) {
    // The email is padded with spaces and mixed case. The callback already has a query and a
    // fragment, so the token must be added with "&" before the "#done" fragment.
    const auto reply = web().Post(
        "/login", httplib::Params{{"email", "  New.User@example.test "},
                                  {"callbackURL", "quillnest://auth/callback?from=web#done"}});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 303);
    const std::string location = reply->get_header_value("Location");
    const std::string prefix = "quillnest://auth/callback?from=web&token=";
    ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;
    ASSERT_EQ(location.substr(location.size() - 5), "#done");
    // The token is what lies between the prefix and the trailing five characters of "#done".
    const std::string token = location.substr(prefix.size(), location.size() - prefix.size() - 5);

    const auto me = apiAs(token).get("/auth/me");
    ASSERT_EQ(me.status, 200);
    // Surrounding spaces are trimmed, but the letter case typed at first sign-in is kept.
    EXPECT_EQ(me.data()["email"], "New.User@example.test");

    // Signing in again reaches the same account with a second valid token.
    const std::string again = signIn("new.user@example.test");
    EXPECT_NE(again, token);
    EXPECT_EQ(apiAs(again).get("/auth/me").data()["id"], me.data()["id"]);
}

TEST_F(Login, OnlyTheAppSchemeMayReceiveATokenAndBadInputIsRefused) {
    // Each of these callbacks must be refused on both GET and POST: another scheme, a
    // scheme-relative URL, an uppercase scheme, an embedded CR LF, and an empty value.
    for (const std::string callback :
         {"https://evil.example/steal", "//evil.example", "javascript:alert(1)",
          "QUILLNEST://auth/callback", "quillnest://auth/callback\r\nX: y", ""}) {
        SCOPED_TRACE(callback);
        const auto page =
            web().Get("/login", httplib::Params{{"callbackURL", callback}}, httplib::Headers{});
        EXPECT_EQ(page->status, 400);
        const auto post = web().Post(
            "/login", httplib::Params{{"email", "a@example.test"}, {"callbackURL", callback}});
        EXPECT_EQ(post->status, 400);
        EXPECT_FALSE(post->has_header("Location"));
    }
    const auto badEmail = web().Post(
        "/login",
        httplib::Params{{"email", "nobody"}, {"callbackURL", "quillnest://auth/callback"}});
    EXPECT_EQ(badEmail->status, 400);
    EXPECT_FALSE(badEmail->has_header("Location"));
    // The refused form is shown again with the entered email kept as the field's value.
    EXPECT_NE(badEmail->body.find("value=\"nobody\""), std::string::npos);
}

TEST_F(Login, PagesEscapeWhatTheyEcho) {
    const auto page = web().Post(
        "/login", httplib::Params{{"email", "\"><script>x</script>"},
                                  {"callbackURL", "quillnest://cb?a=\"><script>y</script>"}});
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    // Both fields are echoed, so escaping applies to the email and the callback alike.
    EXPECT_NE(page->body.find("&lt;script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace devserver::test
