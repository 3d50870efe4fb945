// Requests from other sites, and the headers every answer carries.
#include <gtest/gtest.h>

#include "test_service.h"
#include "web/http/gate.h"

using testsupport::TestService;

TEST(Gate, WhichRequestsComeFromAnotherOrigin) {
  struct Case {
    const char* host;
    const char* sec_fetch_site;  // nullptr: absent
    const char* origin;          // nullptr: absent
    bool cross;
  } cases[] = {
      // Programs send neither header.
      {"192.168.1.5:5000", nullptr, nullptr, false},
      {"192.168.1.5:5000", "same-origin", "http://192.168.1.5:5000", false},
      {"192.168.1.5:5000", "none", nullptr, false},  // typed or bookmarked
      {"192.168.1.5:5000", "same-origin", nullptr, false},
      {"192.168.1.5:5000", "cross-site", nullptr, true},
      // Another port of the same host: the same site, another origin.
      {"192.168.1.5:5000", "same-site", "http://192.168.1.5:8080", true},
      {"192.168.1.5:5000", nullptr, "http://192.168.1.5:8080", true},
      {"192.168.1.5:5000", nullptr, "http://192.168.1.5", true},
      {"192.168.1.5:5000", nullptr, "http://evil.example", true},
      {"192.168.1.5:5000", nullptr, "http://192.168.1.5:5000.evil.example", true},
      {"192.168.1.5:5000", nullptr, "null", true},
      {"192.168.1.5:5000", nullptr, "", true},
      {"192.168.1.5:5000", nullptr, "http://192.168.1.5:5000/", true},
      {"192.168.1.5:5000", nullptr, "https://192.168.1.5:5000", false},
      {"", nullptr, "http://192.168.1.5:5000", true},
      // Default ports and letter case.
      {"shop.local", nullptr, "http://SHOP.local", false},
      {"shop.local", nullptr, "http://shop.local:80", false},
      {"shop.local:80", nullptr, "http://shop.local", false},
      {"shop.local", nullptr, "https://shop.local", false},
      {"shop.local", nullptr, "https://shop.local:80", true},
      {"[fe80::1]:5000", nullptr, "http://[fe80::1]:5000", false},
      {"[fe80::1]:5000", nullptr, "http://[fe80::1]", true},
      {"[fe80::1]", nullptr, "http://[fe80::1]:80", false},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    // An empty host leaves the header out, and an Origin with no Host to match counts as foreign.
    // Origin works the other way: nullptr leaves it out, while "" is sent as an empty header and
    // must count as foreign.
    if (*c.host) req.set_header("Host", c.host);
    if (c.sec_fetch_site) req.set_header("Sec-Fetch-Site", c.sec_fetch_site);
    if (c.origin) req.set_header("Origin", c.origin);
    EXPECT_EQ(web::is_cross_site(req), c.cross)
        << c.host << " / " << (c.sec_fetch_site ? c.sec_fetch_site : "-") << " / " << (c.origin ? c.origin : "-");
  }
}

// The rows reach answers that arise in different ways: a page, a static file, the redirect of a
// visitor who is not logged in, a preflight, and refusals with 404, 405 and 500. A header set only
// on the successful path would fail here.
TEST(Gate, EveryAnswerForbidsSniffing) {
  TestService service;
  auto http = service.client();
  struct Case {
    const char* method;
    const char* path;
    int status;
  } cases[] = {
      {"GET", "/login", 200},           {"GET", "/static/css/site.css", 200},
      {"GET", "/manage", 302},          {"GET", "/nowhere", 404},
      {"GET", "/photo/confirm", 405},   {"OPTIONS", "/photo/print", 200},
      {"POST", "/photo/confirm", 302},  {"GET", "/static/../db/printer.db", 404},
      {"GET", "/photo/print", 500},
  };
  for (const auto& c : cases) {
    // A request filled in by hand lets one loop send any method, OPTIONS included. The POST goes
    // out without a body.
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    auto r = http.send(req);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << c.method << " " << c.path;
  }
  // This path has 3001 characters. Only the header is checked, so the test holds whichever status
  // the length leads to.
  std::string long_path = "/" + std::string(3000, 'a');
  EXPECT_EQ(http.Get(long_path.c_str())->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST(Gate, AdminPagesRefuseFramingAndForeignScripts) {
  TestService service;
  auto http = service.client();
  // The cookie is needed for /manage, which answers 302 without it. It goes to /login as well,
  // which must still show its page to someone already logged in.
  httplib::Headers logged_in{{"Cookie", service.session_cookie()}};
  for (const char* path : {"/login", "/manage"}) {
    auto r = http.Get(path, logged_in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << path;
    // The directives are looked up as substrings, so their order and any further ones are free,
    // while unsafe-inline may stand nowhere in the header.
    std::string csp = r->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << path;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << path;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << path;
    // The page itself keeps to the policy: no inline script, style or handler.
    EXPECT_EQ(r->body.find("<script>"), std::string::npos) << path;
    // These are plain text searches. The one above finds only a script tag without attributes, so
    // a script loaded by src passes, while this one finds a style tag with or without them.
    EXPECT_EQ(r->body.find("<style"), std::string::npos) << path;
    EXPECT_EQ(r->body.find(" style="), std::string::npos) << path;
    EXPECT_EQ(r->body.find(" onclick="), std::string::npos) << path;
  }
  // The page after a failed log-in answers a POST, which the loop of GETs does not reach.
  auto wrong = http.Post("/login", "name=admin&password=wrong", "application/x-www-form-urlencoded");
  EXPECT_EQ(wrong->get_header_value("X-Frame-Options"), "DENY");
}
