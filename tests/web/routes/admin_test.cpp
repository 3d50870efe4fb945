// Administration through the real server.
#include <gtest/gtest.h>

#include "store/database.h"
#include "store/passwords.h"
#include "test_service.h"

using testsupport::TestService;

namespace {

const char* FORM = "application/x-www-form-urlencoded";

// Keeps the text before the first semicolon, the name=value pair, because attributes such as Path
// belong to Set-Cookie and not to the Cookie header sent back. The result must hold a response, as
// it is dereferenced unchecked.
std::string cookie_of(const httplib::Result& r) {
  std::string set = r->get_header_value("Set-Cookie");
  return set.substr(0, set.find(';'));
}

// Members initialise in declaration order and each later one draws on an earlier one: the client
// and the session cookie come from the service, the headers from the cookie. Moving service down
// would use it before it exists.
struct Admin : ::testing::Test {
  TestService service;
  httplib::Client http = service.client();
  std::string cookie = service.session_cookie("admin");
  httplib::Headers logged_in{{"Cookie", cookie}};

  httplib::Result post(const char* path, const std::string& body, const httplib::Headers& h) {
    return http.Post(path, h, body, FORM);
  }
};

}  // namespace

// The client does not follow redirects by default, so the 302 and its Location can be read
// directly. The POST cases carry mode=0, which would be a valid change; the mode still being 1 at
// the end shows that the session check comes before the handler's write.
TEST_F(Admin, EveryProtectedRouteRedirectsWithoutASession) {
  struct Case {
    const char* method;
    const char* path;
  } cases[] = {{"GET", "/manage"}, {"GET", "/logout"}, {"POST", "/manage/print_mode"},
               {"POST", "/manage/change_mode"}, {"POST", "/change_pwd"}};
  for (const auto& c : cases) {
    auto r = std::string(c.method) == "GET" ? http.Get(c.path) : http.Post(c.path, "mode=0", FORM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302) << c.path;
    EXPECT_EQ(r->get_header_value("Location"), std::string("/login?next=") + c.path);
  }
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
}

TEST_F(Admin, LogInFlashesAndLogOut) {
  auto gate = http.Get("/manage");
  // The notice travels with the cookie that the redirect from /manage set. Without sending that
  // cookie on, the login page would have no message to show.
  auto page = http.Get("/login", httplib::Headers{{"Cookie", cookie_of(gate)}});
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("class=\"message info\""), std::string::npos);
  EXPECT_NE(page->body.find("请登录"), std::string::npos);

  // Wrong password, unknown name, missing password, name in the wrong case and missing name must
  // give the same page and text, so the answer does not tell which part was wrong. The status is
  // 200 because the form is shown again.
  for (const char* body : {"name=admin&password=wrong", "name=nobody&password=admin-pass", "name=admin",
                           "name=Admin&password=admin-pass", "password=admin-pass"}) {
    auto r = http.Post("/login", body, FORM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << body;
    EXPECT_NE(r->body.find("class=\"message message\""), std::string::npos) << body;
    EXPECT_NE(r->body.find("用户名或密码错误!"), std::string::npos) << body;
  }

  auto ok = http.Post("/login", "name=admin&password=admin-pass", FORM);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 302);
  EXPECT_EQ(ok->get_header_value("Location"), "/manage");
  std::string session = cookie_of(ok);
  EXPECT_EQ(ok->get_header_value("Set-Cookie").find("Max-Age"), std::string::npos);  // browser session only
  auto manage = http.Get("/manage", httplib::Headers{{"Cookie", session}});
  ASSERT_TRUE(manage);
  EXPECT_EQ(manage->status, 200);

  auto out = http.Get("/logout", httplib::Headers{{"Cookie", session}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->get_header_value("Location"), "/login");
  // Uses the cookie set by the logout answer, as a browser would after replacing its old one.
  auto after = http.Get("/manage", httplib::Headers{{"Cookie", cookie_of(out)}});
  EXPECT_EQ(after->status, 302);
}

TEST_F(Admin, JobListNewestFirstWithoutPictures) {
  service.folder.sql(
      "insert into printer(number,width,height,img,status,create_time) values"
      "(1,70,150,'data:image/png;base64,AAAA',1,'2024-03-05 10:00:00'),"
      "(2,60,120,'data:image/png;base64,BBBB',0,'2024-03-05 11:00:00');"
      "update printer set update_time='2024-03-05 10:05:00' where number=1;");
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // The blank after the number matters: "#1 " cannot match inside "#10" or "#12".
  auto second = r->body.find("#2 ");
  auto first = r->body.find("#1 ");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(second, first);
  EXPECT_EQ(r->body.find("base64,"), std::string::npos);
  EXPECT_NE(r->body.find("loading=\"lazy\""), std::string::npos);
  // Only the confirmed job has a confirmation time.
  std::string held = r->body.substr(second, first - second);
  // The slice from "#2 " up to "#1 " is the held job's part of the page, which works because the
  // newer job comes first, as asserted above.
  EXPECT_EQ(held.find("data-t=\"confirmed\""), std::string::npos);
  EXPECT_NE(r->body.substr(first).find("data-t=\"confirmed\""), std::string::npos);
}

TEST_F(Admin, JobPicturesAreServedOneByOne) {
  // A 1x1 PNG, a JPEG's first bytes, and a picture that cannot be decoded.
  service.folder.sql(
      "insert into printer(id,number,width,height,img) values"
      "(1,1,1,1,'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='),"
      "(2,2,1,1,'data:image/png;base64,/9j/4AAQSkZJRg=='),"
      "(3,3,1,1,'not a data url'),"
      "(4,4,1,1,'data:image/png;base64,aGVsbG8gd29ybGQ=')");
  // Job 2 is labelled image/png in its data URL but holds JPEG bytes, and image/jpeg is expected:
  // the type must follow the content, not the label. A job whose picture is unusable, an unknown
  // id and an id that is no number all give 404.
  struct Case {
    const char* path;
    int status;
    const char* type;
  } cases[] = {{"/manage/image/1", 200, "image/png"}, {"/manage/image/2", 200, "image/jpeg"},
               {"/manage/image/3", 404, ""},          {"/manage/image/4", 404, ""},
               {"/manage/image/99", 404, ""},         {"/manage/image/x", 404, ""}};
  for (const auto& c : cases) {
    auto r = http.Get(c.path, logged_in);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
    }
  }
  EXPECT_EQ(http.Get("/manage/image/1")->status, 302);
}

TEST_F(Admin, StoredTextIsEscapedOnThePage) {
  // The script sits in create_time, a column one would not expect to hold markup; SQLite stores
  // the text as given. Values read from the database therefore need escaping even when they look
  // like plain dates.
  service.folder.sql("insert into printer(number,width,height,img,create_time) values"
                     "(1,1,1,'x','<script>alert(1)</script>')");
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.find("<script>alert(1)"), std::string::npos);
}

// Any integer is accepted as a mode, -7 included. A missing field is 400, while text that is no
// number and 99999999999, too large for a 32-bit int, are 500. The final query shows that the
// three refused posts left the 0 in place.
TEST_F(Admin, PrintMode) {
  auto mode = post("/manage/print_mode", "", logged_in);
  EXPECT_EQ(mode->body, "1");
  post("/manage/change_mode", "mode=-7", logged_in);
  EXPECT_EQ(post("/manage/print_mode", "", logged_in)->body, "-7");
  auto changed = post("/manage/change_mode", "mode=0", logged_in);
  EXPECT_EQ(changed->body, R"({"ret": 0, "info": "success"})");
  EXPECT_EQ(post("/manage/print_mode", "", logged_in)->body, "0");
  EXPECT_EQ(post("/manage/change_mode", "", logged_in)->status, 400);
  EXPECT_EQ(post("/manage/change_mode", "mode=one", logged_in)->status, 500);
  EXPECT_EQ(post("/manage/change_mode", "mode=99999999999", logged_in)->status, 500);
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 0);
}

// The order of the cases matters: the successful change comes last, since the earlier ones rely on
// admin-pass still being valid. An empty new_pwd is answered with 200 and ret -1, but a field left
// out altogether is 400.
TEST_F(Admin, ChangePasswordAnswers) {
  struct Case {
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"name=nobody&old_pwd=x&new_pwd=y", 200, R"({"ret": -1, "info": "user not exist"})"},
      {"name=admin&old_pwd=wrong&new_pwd=y", 200, R"({"ret": -1, "info": "password incorect"})"},
      {"name=admin&old_pwd=admin-pass&new_pwd=", 200, R"({"ret": -1, "info": "empty password"})"},
      {"name=admin&old_pwd=admin-pass", 400, ""},
      {"old_pwd=admin-pass&new_pwd=x", 400, ""},
      {"name=admin&new_pwd=x", 400, ""},
      {"name=admin&old_pwd=admin-pass&new_pwd=it%27s+%22Quoted%22", 200, R"({"ret": 0, "info": "success"})"},
  };
  for (const auto& c : cases) {
    auto r = post("/change_pwd", c.body, logged_in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(r->body, c.answer) << c.body;
    }
  }
  EXPECT_TRUE(store::is_password_hash(*store::read_password(service.svc.database(), "admin")));
  // Logging in with the same encoded text shows that quotes and the blank survive form decoding,
  // storing and checking.
  auto login = http.Post("/login", "name=admin&password=it%27s+%22Quoted%22", FORM);
  EXPECT_EQ(login->status, 302);
}

TEST_F(Admin, SessionsMadeBeforeAPasswordChangeNoLongerPass) {
  auto ok = http.Post("/login", "name=admin&password=admin-pass", FORM);
  std::string before = cookie_of(ok);
  auto changed = post("/change_pwd", "name=admin&old_pwd=admin-pass&new_pwd=fresh", logged_in);
  EXPECT_EQ(changed->body, R"({"ret": 0, "info": "success"})");
  // Both sessions must end: the one from the login form and the fixture's own, which carried the
  // password change itself. Only a login with the new password opens the page again.
  for (const std::string& stale : {before, cookie}) {
    auto r = http.Get("/manage", httplib::Headers{{"Cookie", stale}});
    EXPECT_EQ(r->status, 302);
  }
  auto again = http.Post("/login", "name=admin&password=fresh", FORM);
  EXPECT_EQ(http.Get("/manage", httplib::Headers{{"Cookie", cookie_of(again)}})->status, 200);
}

TEST_F(Admin, LegacyPlainTextPasswordLogsInAndIsThenHashed) {
  // Writes the password unhashed, straight into the table. The first login compares it as plain
  // text and replaces it with a hash; the second login then has to pass against that hash.
  service.folder.sql("insert into users(name,pwd) values('clerk','counter 7')");
  auto r = http.Post("/login", "name=clerk&password=counter+7", FORM);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_TRUE(store::is_password_hash(*store::read_password(service.svc.database(), "clerk")));
  EXPECT_EQ(http.Post("/login", "name=clerk&password=counter+7", FORM)->status, 302);
}

TEST_F(Admin, CrossSitePostWithoutTheCookieChangesNothing) {
  // The requests carry valid forms, even the right old password, but no session cookie. Mode and
  // password are read back from the database, because the redirect alone would not prove that
  // nothing was written.
  httplib::Headers foreign{{"Origin", "http://evil.example"}, {"Referer", "http://evil.example/x"}};
  auto r = http.Post("/manage/change_mode", foreign, "mode=0", FORM);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  auto p = http.Post("/change_pwd", foreign, "name=admin&old_pwd=admin-pass&new_pwd=pwned", FORM);
  EXPECT_EQ(p->status, 302);
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
  EXPECT_TRUE(store::check_login(service.svc.database(), "admin", "admin-pass"));
}
