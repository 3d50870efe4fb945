// The management page through the real server: log-in, the job list, the print mode and passwords.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.h"
#include "store/database.h"
#include "store/passwords.h"
#include "test_service.h"
#include "web/http/gate.h"
#include "web/http/server.h"

using testsupport::TestService;

namespace {

const char* FORM = "application/x-www-form-urlencoded";

// Keeps only the name and value that a browser would send back: "a=b; Path=/" becomes "a=b".
// Without the header the result is empty, and without a semicolon the whole text is kept.
std::string cookie_of(const httplib::Result& r) {
  std::string set = r->get_header_value("Set-Cookie");
  return set.substr(0, set.find(';'));
}

// The cookie comes from the service directly, so these tests need no log-in request first. The
// order of declaration matters: the client, the cookie and the headers all depend on what stands
// above them.
struct Manage : ::testing::Test {
  TestService service;
  httplib::Client http = service.client();
  std::string cookie = service.session_cookie("admin");
  httplib::Headers logged_in{{"Cookie", cookie}};

  // Takes the body before the headers, the reverse of the order httplib wants, and always sends it
  // as a form.
  httplib::Result post(const char* path, const std::string& body, const httplib::Headers& h) {
    return http.Post(path, h, body, FORM);
  }
};

// The rows of the page's job list, in order, as the server rendered them.
std::vector<std::string> job_rows(const std::string& page) {
  std::vector<std::string> rows;
  size_t at = page.find("<ul class=\"jobs\"");
  // The end of the list bounds the search, because the page's blank template row has the same
  // opening tag and must not be counted as a job.
  size_t end = page.find("</ul>", at);
  const std::string head = "<li class=\"job\"";
  // A failed search gives npos, the largest value, which is never below the end, so the loop stops
  // there too. A page without the list makes both positions npos and yields no rows.
  while ((at = page.find(head, at)) < end) {
    size_t close = page.find("</li>", at);
    rows.push_back(page.substr(at, close - at));
    // The next search starts at this row's closing tag, so each row is taken once.
    at = close;
  }
  return rows;
}

}  // namespace

TEST_F(Manage, EveryProtectedRouteRedirectsWithoutASession) {
  struct Case {
    const char* method;
    const char* path;
  } cases[] = {{"GET", "/manage"},
               {"GET", "/logout"},
               {"POST", "/manage/print_mode"},
               {"POST", "/manage/change_mode"},
               {"POST", "/change_pwd"}};
  for (const auto& c : cases) {
    // The posts carry mode=0, a value that would show in the table if a request got past the gate;
    // the check after the loop still finds 1.
    auto r = std::string(c.method) == "GET" ? http.Get(c.path) : http.Post(c.path, "mode=0", FORM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302) << c.path;
    EXPECT_EQ(r->get_header_value("Location"), std::string("/login?next=") + c.path);
  }
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
}

TEST_F(Manage, LogInFlashesAndLogOut) {
  // The redirect's cookie carries the message that the log-in page shows next, so it is passed on
  // by hand in the following request.
  auto gate = http.Get("/manage");
  auto page = http.Get("/login", httplib::Headers{{"Cookie", cookie_of(gate)}});
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("class=\"message info\""), std::string::npos);
  EXPECT_NE(page->body.find("请登录"), std::string::npos);

  // Wrong password, unknown name, missing password, wrong letter case and missing name must all
  // give the same status and message, so the answer does not tell which part was wrong.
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
  // Uses the cookie that the log-out handed back, as a browser would. The old cookie sent again is
  // covered by the Sessions tests.
  auto after = http.Get("/manage", httplib::Headers{{"Cookie", cookie_of(out)}});
  EXPECT_EQ(after->status, 302);
}

TEST_F(Manage, JobListNewestFirstWithoutPictures) {
  // The jobs are inserted oldest first, so the newest-first order on the page cannot come from the
  // order of insertion. Job 3 gets both marks of a removed picture: an empty img and a removal
  // time.
  service.folder.sql(
      "insert into printer(id,number,width,height,img,status,create_time) values"
      "(1,1,70,150,'data:image/png;base64,AAAA',1,'2024-03-05 10:00:00'),"
      "(2,2,60,120,'data:image/png;base64,BBBB',0,'2024-03-05 11:00:00'),"
      "(3,3,50,80,'',1,'2024-03-05 12:00:00');"
      "update printer set update_time='2024-03-05 10:05:00' where number=1;"
      "update printer set img_removed_time='2024-04-05 10:00:00' where number=3;");
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // No picture data may appear anywhere in the page; the rows only point to the image routes.
  EXPECT_EQ(r->body.find("base64,"), std::string::npos);
  auto rows = job_rows(r->body);
  ASSERT_EQ(rows.size(), 3u);
  // The end of an opening tag that is rendered but hidden. Appending it to a tag's start checks
  // that the part is present and not shown.
  const std::string hidden = " hidden>";
  // A removed picture: its note instead of a thumbnail, and nothing to press.
  const std::string& removed = rows[0];
  EXPECT_NE(removed.find("data-id=\"3\" data-number=\"3\""), std::string::npos);
  EXPECT_NE(removed.find("#3 <span class=\"size\">50 × 80 mm</span>"), std::string::npos);
  // The thumbnail is left out of a removed job's row entirely, whereas its buttons are there but
  // hidden.
  EXPECT_EQ(removed.find("class=\"thumb\""), std::string::npos);
  EXPECT_NE(removed.find("<span class=\"no-picture\">"), std::string::npos);
  EXPECT_NE(removed.find("<div class=\"job-actions\"" + hidden), std::string::npos);
  // The held job: its thumbnail, lazily; no confirmation time shown.
  const std::string& held = rows[1];
  EXPECT_NE(held.find("#2 "), std::string::npos);
  EXPECT_NE(held.find(R"(<a class="thumb" href="/manage/image/2" target="_blank"><img src="/manage/thumb/2" loading="lazy")"),
            std::string::npos);
  EXPECT_NE(held.find("<span class=\"no-picture\"" + hidden), std::string::npos);
  // The attribute is empty for a held job and "1" for a printed one.
  EXPECT_NE(held.find(R"(<p class="job-state" data-printed="">)"), std::string::npos);
  EXPECT_NE(held.find("<span class=\"confirmed\"" + hidden), std::string::npos);
  EXPECT_NE(held.find("<div class=\"job-actions\">"), std::string::npos);
  EXPECT_NE(held.find("data-id=\"2\">"), std::string::npos);
  // The printed job with the time it was confirmed.
  const std::string& printed = rows[2];
  EXPECT_NE(printed.find("#1 "), std::string::npos);
  EXPECT_NE(printed.find(R"(<p class="job-state printed" data-printed="1">)"), std::string::npos);
  EXPECT_NE(printed.find("<span class=\"created\">2024-03-05 10:00:00</span>"), std::string::npos);
  EXPECT_NE(printed.find("<span class=\"confirmed\"><br>"), std::string::npos);
  EXPECT_NE(printed.find("<span class=\"updated\">2024-03-05 10:05:00</span>"), std::string::npos);
  EXPECT_EQ(r->body.find("<li class=\"empty\">"), std::string::npos);
}

TEST_F(Manage, AnEmptyListSaysSoAndStillCarriesTheBlankRow) {
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // The template below also contains a job row, so this shows as well that the helper does not
  // count it.
  EXPECT_TRUE(job_rows(r->body).empty());
  EXPECT_NE(r->body.find("<li class=\"empty\">"), std::string::npos);
  // The blank row the page's script fills holds every part a job may need.
  size_t at = r->body.find("<template id=\"job-row\">");
  ASSERT_NE(at, std::string::npos);
  // The template is cut out first, so that a part found elsewhere on the page cannot satisfy the
  // checks.
  std::string blank = r->body.substr(at, r->body.find("</template>", at) - at);
  for (const char* part : {"<li class=\"job\"", "class=\"thumb\"", "<img ", "class=\"no-picture\"",
                           "class=\"job-number\"", "class=\"size\"", "class=\"job-state\"", "class=\"created\"",
                           "class=\"confirmed\"", "class=\"updated\"", "class=\"job-actions\"", "class=\"confirm\"",
                           "class=\"remove-job"})
    EXPECT_NE(blank.find(part), std::string::npos) << part;
}

TEST_F(Manage, JobPicturesAreServedOneByOne) {
  // A 1x1 PNG, a JPEG's first bytes, and a picture that cannot be decoded.
  service.folder.sql(
      "insert into printer(id,number,width,height,img) values"
      "(1,1,1,1,'data:image/"
      "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='),"
      "(2,2,1,1,'data:image/png;base64,/9j/4AAQSkZJRg=='),"
      "(3,3,1,1,'not a data url'),"
      "(4,4,1,1,'data:image/png;base64,aGVsbG8gd29ybGQ=')");
  // The second picture is labelled image/png in its data URL but served as image/jpeg: the type
  // follows the bytes, not the label. A job that does not exist and an id that is not a number
  // answer 404, like a picture that cannot be shown.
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
  // This picture exists, yet without a session the gate answers before the route does.
  EXPECT_EQ(http.Get("/manage/image/1")->status, 302);
}

TEST_F(Manage, StoredTextIsEscapedOnThePage) {
  // The creation time is a text column that the page prints, so it can carry markup into the list.
  service.folder.sql(
      "insert into printer(number,width,height,img,create_time) values"
      "(1,1,1,'x','<script>alert(1)</script>')");
  auto r = http.Get("/manage", logged_in);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.find("<script>alert(1)"), std::string::npos);
}

TEST_F(Manage, PrintMode) {
  auto mode = post("/manage/print_mode", "", logged_in);
  EXPECT_EQ(mode->body, "1");
  // The mode is stored as the integer given, even a negative one; it is not limited to 0 and 1.
  post("/manage/change_mode", "mode=-7", logged_in);
  EXPECT_EQ(post("/manage/print_mode", "", logged_in)->body, "-7");
  auto changed = post("/manage/change_mode", "mode=0", logged_in);
  EXPECT_EQ(changed->body, R"({"ret": 0, "info": "success"})");
  EXPECT_EQ(post("/manage/print_mode", "", logged_in)->body, "0");
  // A missing field answers 400, but a value that is present and cannot be read as a number
  // answers 500. So does 99999999999, which is beyond the 32-bit limit of 2147483647.
  EXPECT_EQ(post("/manage/change_mode", "", logged_in)->status, 400);
  EXPECT_EQ(post("/manage/change_mode", "mode=one", logged_in)->status, 500);
  EXPECT_EQ(post("/manage/change_mode", "mode=99999999999", logged_in)->status, 500);
  // The three refused requests left the last accepted mode in place.
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 0);
}

TEST_F(Manage, ChangePasswordAnswers) {
  // The answer is compared only when the status is 200; for a 400 the text is left open.
  struct Case {
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"name=nobody&old_pwd=x&new_pwd=y", 200, R"({"ret": -1, "info": "user not exist"})"},
      {"name=admin&old_pwd=wrong&new_pwd=y", 200, R"({"ret": -1, "info": "password incorect"})"},
      {"name=admin&old_pwd=admin-pass&new_pwd=", 200, R"({"ret": -1, "info": "empty password"})"},
      // Seven characters, the last of them two bytes; the old password is checked first.
      {"name=admin&old_pwd=admin-pass&new_pwd=abcdef%C3%A9", 200, R"({"ret": -1, "info": "password too short"})"},
      {"name=admin&old_pwd=wrong&new_pwd=abc", 200, R"({"ret": -1, "info": "password incorect"})"},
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
  // What the table now holds is a hash, not the text that was posted.
  EXPECT_TRUE(store::is_password_hash(*store::read_password(service.svc.database(), "admin")));
  // The same encoded text must log in, which shows that the quotes and the space were decoded
  // alike on both routes and survived the storing.
  auto login = http.Post("/login", "name=admin&password=it%27s+%22Quoted%22", FORM);
  EXPECT_EQ(login->status, 302);
}

TEST_F(Manage, SessionsMadeBeforeAPasswordChangeNoLongerPass) {
  auto ok = http.Post("/login", "name=admin&password=admin-pass", FORM);
  std::string before = cookie_of(ok);
  auto changed = post("/change_pwd", "name=admin&old_pwd=admin-pass&new_pwd=fresh-pass", logged_in);
  EXPECT_EQ(changed->body, R"({"ret": 0, "info": "success"})");
  // One session came from the log-in form and the other from the fixture. The second made the
  // change itself, and still its old cookie stops working; only a cookie issued afterwards passes.
  for (const std::string& stale : {before, cookie}) {
    auto r = http.Get("/manage", httplib::Headers{{"Cookie", stale}});
    EXPECT_EQ(r->status, 302);
  }
  auto again = http.Post("/login", "name=admin&password=fresh-pass", FORM);
  EXPECT_EQ(http.Get("/manage", httplib::Headers{{"Cookie", cookie_of(again)}})->status, 200);
}

TEST_F(Manage, LegacyPlainTextPasswordLogsInAndIsThenHashed) {
  // Puts a password in plain text straight into the table. The plus sign in the form below decodes
  // to the space in it.
  service.folder.sql("insert into users(name,pwd) values('clerk','counter 7')");
  auto r = http.Post("/login", "name=clerk&password=counter+7", FORM);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_TRUE(store::is_password_hash(*store::read_password(service.svc.database(), "clerk")));
  // The second log-in is checked against the new hash, so it shows that the conversion kept the
  // password usable.
  EXPECT_EQ(http.Post("/login", "name=clerk&password=counter+7", FORM)->status, 302);
}

TEST_F(Manage, CrossSitePostWithoutTheCookieChangesNothing) {
  httplib::Headers foreign{{"Origin", "http://evil.example"}, {"Referer", "http://evil.example/x"}};
  auto r = http.Post("/manage/change_mode", foreign, "mode=0", FORM);
  ASSERT_TRUE(r);
  // The answer is 403 and not the redirect to the log-in page, so the origin is judged before the
  // missing session.
  EXPECT_EQ(r->status, 403);
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  auto p = http.Post("/change_pwd", foreign, "name=admin&old_pwd=admin-pass&new_pwd=pwned", FORM);
  EXPECT_EQ(p->status, 403);
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
  // The old password still works, so the refused change did not reach the table.
  EXPECT_TRUE(store::check_login(service.svc.database(), "admin", "admin-pass"));
}

namespace {

// The service with a clock the test moves.
struct Sessions : ::testing::Test {
  // Atomic because the server's threads read it through the clock while the test sets it. It is
  // declared before the service, so it exists before the clock can be called and outlives the
  // server.
  std::atomic<long long> shift{0};  // seconds added to the real time
  TestService service{[this](web::Service& svc) {
    svc.clock = [this] { return std::chrono::system_clock::now() + std::chrono::seconds(shift.load()); };
  }};
  httplib::Client http = service.client();

  std::string log_in(const std::string& password = "admin-pass") {
    auto r = http.Post("/login", "name=admin&password=" + password, FORM);
    EXPECT_EQ(r->status, 302);
    return cookie_of(r);
  }
  // Gives 200 for a live session and 302 for any other. A renewed cookie in the answer is dropped,
  // so tests that need it make the request themselves.
  int manage(const std::string& cookie) { return http.Get("/manage", httplib::Headers{{"Cookie", cookie}})->status; }
};

}  // namespace

TEST_F(Sessions, LogOutEndsTheSessionOnTheServer) {
  // Two sessions of the same user, so that the log-out of one can be seen to end the other.
  std::string here = log_in(), elsewhere = log_in();
  ASSERT_EQ(manage(here), 200);
  auto out = http.Get("/logout", httplib::Headers{{"Cookie", here}});
  EXPECT_EQ(out->get_header_value("Location"), "/login");
  // The cookie captured before the log-out opens nothing any more.
  EXPECT_EQ(manage(here), 302);
  auto change = http.Post("/manage/change_mode", httplib::Headers{{"Cookie", here}}, "mode=0", FORM);
  EXPECT_EQ(change->status, 302);
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
  // Every session of the user ends with it.
  EXPECT_EQ(manage(elsewhere), 302);
  // The log-out ends only the sessions made before it; a new log-in works at once.
  EXPECT_EQ(manage(log_in()), 200);
}

TEST_F(Sessions, UnusedSessionsEndAndUsedOnesAreRenewed) {
  std::string first = log_in();
  // The clock moves to 11 hours, where the first cookie still passes and a newer one is issued. At
  // 22 hours the first is 22 hours old and has ended, while the renewed one is only 11 hours old.
  // Use therefore extends the session through the new cookie; the old one keeps its original time.
  shift = 11 * 3600;
  auto used = http.Get("/manage", httplib::Headers{{"Cookie", first}});
  ASSERT_EQ(used->status, 200);
  std::string renewed = cookie_of(used);
  ASSERT_FALSE(renewed.empty());
  shift = 22 * 3600;
  auto expired = http.Get("/manage", httplib::Headers{{"Cookie", first}});
  EXPECT_EQ(expired->status, 302);
  EXPECT_EQ(expired->get_header_value("Location"), "/login?next=/manage");
  EXPECT_EQ(manage(renewed), 200);
  // A cookie that says it was issued later than now is no session.
  shift = 0;
  // With the clock back at the start, the renewed cookie was issued 11 hours in the future.
  EXPECT_EQ(manage(renewed), 302);
}

TEST(SessionIdleTime, ComesFromTheSettings) {
  // The limit itself is already too late: exactly 12 hours or 60 seconds ends the session. The
  // passing cases stay 5 seconds below it, because real time goes on under the shift while the
  // requests run.
  struct Case {
    int minutes;
    long long after_seconds;
    int status;
  } cases[] = {{12 * 60, 12 * 3600 - 5, 200}, {12 * 60, 12 * 3600, 302}, {1, 55, 200}, {1, 60, 302}};
  for (const auto& c : cases) {
    // Declared before the service, whose clock holds a reference to it.
    std::atomic<long long> shift{0};
    TestService service([&](web::Service& svc) {
      svc.clock = [&] { return std::chrono::system_clock::now() + std::chrono::seconds(shift.load()); };
      svc.settings.session_idle_minutes = c.minutes;
    });
    auto http = service.client();
    std::string cookie = cookie_of(http.Post("/login", "name=admin&password=admin-pass", FORM));
    shift = c.after_seconds;
    EXPECT_EQ(http.Get("/manage", httplib::Headers{{"Cookie", cookie}})->status, c.status)
        << c.minutes << " min, after " << c.after_seconds << " s";
  }
}

TEST_F(Sessions, PasswordChangeKeepsItsOwnSessionAndEndsTheOthers) {
  service.folder.sql("insert into users(name,pwd) values('clerk','counter 7')");
  std::string mine = log_in(), other = log_in();
  auto changed =
      http.Post("/change_pwd", httplib::Headers{{"Cookie", mine}}, "name=admin&old_pwd=admin-pass&new_pwd=fresh-pass", FORM);
  ASSERT_EQ(changed->body, R"({"ret": 0, "info": "success"})");
  // The change answers with a new cookie for the session that made it. The cookie it was sent with
  // ends together with the user's other sessions.
  std::string reissued = cookie_of(changed);
  ASSERT_FALSE(reissued.empty());
  EXPECT_EQ(manage(reissued), 200);
  EXPECT_EQ(manage(mine), 302);
  EXPECT_EQ(manage(other), 302);

  // Another user's password: that user's sessions end, this one goes on as it is.
  auto clerk = http.Post("/login", "name=clerk&password=counter+7", FORM);
  std::string clerk_session = cookie_of(clerk);
  auto for_clerk = http.Post("/change_pwd", httplib::Headers{{"Cookie", reissued}},
                             "name=clerk&old_pwd=counter+7&new_pwd=counter+8", FORM);
  EXPECT_EQ(for_clerk->body, R"({"ret": 0, "info": "success"})");
  // No new cookie is needed, since the admin's own session was not touched by the change.
  EXPECT_FALSE(for_clerk->has_header("Set-Cookie"));
  EXPECT_EQ(manage(clerk_session), 302);
  EXPECT_EQ(manage(reissued), 200);
}

TEST_F(Sessions, CrossSiteRequestsChangeNothingAndSetNoCookie) {
  std::string cookie = log_in();
  // Covers the two headers together and each one alone, so either is enough for a refusal. The
  // first case shows that the same host on another port counts as foreign.
  struct Case {
    const char* what;
    httplib::Headers headers;
  } foreign[] = {
      {"another port of the host", {{"Origin", "http://127.0.0.1:1"}, {"Sec-Fetch-Site", "same-site"}}},
      {"another site", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}},
      {"Sec-Fetch-Site alone", {{"Sec-Fetch-Site", "cross-site"}}},
      {"Origin alone", {{"Origin", "http://evil.example"}}},
  };
  for (auto& c : foreign) {
    // Run with and without a session, so that neither a valid cookie nor the lack of one changes
    // the refusal.
    for (bool with_cookie : {true, false}) {
      httplib::Headers h = c.headers;
      if (with_cookie) h.emplace("Cookie", cookie);
      for (const char* path :
           {"/manage/change_mode", "/photo/confirm", "/change_pwd", "/manage/print_mode", "/manage/remove_job"}) {
        // One body carries the fields of all these routes, with the right old password, so a
        // refusal cannot be put down to a missing or wrong value.
        auto r = http.Post(path, h, "mode=0&print_id=1&name=admin&old_pwd=admin-pass&new_pwd=x", FORM);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << c.what << " " << path << " cookie " << with_cookie;
        EXPECT_FALSE(r->has_header("Set-Cookie")) << c.what << " " << path;
      }
      // A link to the log-out does not log out, and the gate's redirect
      // replaces no cookie.
      auto out = http.Get("/logout", h);
      // With a session the foreign request is refused and the session stays. Without one the gate
      // sends its usual redirect.
      EXPECT_EQ(out->status, with_cookie ? 403 : 302) << c.what;
      EXPECT_FALSE(out->has_header("Set-Cookie")) << c.what;
      auto page = http.Get("/manage", h);
      EXPECT_FALSE(page->has_header("Set-Cookie")) << c.what;
    }
  }
  // After every foreign request the mode and the session are as they were, which the page's own
  // requests below then change.
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 1);
  EXPECT_EQ(manage(cookie), 200);

  // The page's own requests go on.
  std::string origin = "http://127.0.0.1:" + std::to_string(service.port());
  // The origin must name the port the test server really got, since another port was refused
  // above.
  httplib::Headers own{{"Cookie", cookie}, {"Origin", origin}, {"Sec-Fetch-Site", "same-origin"}};
  EXPECT_EQ(http.Post("/manage/change_mode", own, "mode=0", FORM)->status, 200);
  EXPECT_EQ(service.folder.sql_int("select mode from tab_mode"), 0);
  EXPECT_EQ(http.Get("/logout", own)->get_header_value("Location"), "/login");
  EXPECT_EQ(manage(cookie), 302);
}

namespace {

// A client whose connections come from another loopback address.
httplib::Client client_from(const char* source, int port) {
  httplib::Client c("127.0.0.1", port);
  // Long enough to outlast the waits of 2 or 3 seconds that the tests set, so a slowed attempt
  // ends in an answer and not in a timeout.
  c.set_read_timeout(30, 0);
  // Binds each new socket to the address before it connects. Only the pointer is captured, so the
  // text must outlive every connection the client opens.
  c.set_socket_options([source](socket_t sock) { testsupport::bind_source(sock, source); });
  return c;
}

}  // namespace

TEST(LogInThrottle, RepeatedFailuresSlowTheirAddressOnly) {
  // Setting the first and the longest wait to the same 2 seconds makes the delay predictable,
  // however many failures have been counted.
  TestService service([](web::Service& svc) {
    svc.login_throttle.limits.first_wait = std::chrono::seconds(2);
    svc.login_throttle.limits.max_wait = std::chrono::seconds(2);
  });
  auto guesser = client_from("127.0.0.1", service.port());
  // All five guesses are answered with the usual page; the attempt that follows them is the one
  // that has to wait.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(guesser.Post("/login", "name=admin&password=wrong", FORM)->status, 200);

  std::atomic<bool> slowed_done{false};
  // Runs on its own thread with its own client, so the main thread can log in from another address
  // during the wait.
  auto slowed = std::async(std::launch::async, [&] {
    auto g = client_from("127.0.0.1", service.port());
    auto r = g.Post("/login", "name=admin&password=admin-pass", FORM);
    slowed_done = true;
    return r;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it reach its wait
  auto other = client_from("127.0.0.2", service.port()).Post("/login", "name=admin&password=admin-pass", FORM);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 302);
  // The flag is read after the other log-in was answered. If it is still false, that log-in did
  // not have to wait for the slowed one.
  EXPECT_FALSE(slowed_done) << "the other address waited for the slowed one";

  auto r = slowed.get();
  ASSERT_TRUE(r);
  // The right password, after the wait: the address has its turn.
  EXPECT_EQ(r->status, 302);
  // Failures again: the page and message of any failed log-in.
  for (int i = 0; i < 6; ++i) {
    auto again = guesser.Post("/login", "name=admin&password=wrong", FORM);
    EXPECT_EQ(again->status, 200);
    EXPECT_NE(again->body.find("用户名或密码错误!"), std::string::npos);
  }
}

// Slowed attempts wait for their turn on threads of their own: many of them
// at once leave the other requests their threads.
TEST(LogInThrottle, ManySlowedAttemptsAtOnceLeaveOtherRequestsServed) {
  TestService service([](web::Service& svc) {
    svc.login_throttle.limits.first_wait = std::chrono::seconds(3);
    svc.login_throttle.limits.max_wait = std::chrono::seconds(3);
  });
  auto guesser = client_from("127.0.0.3", service.port());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(guesser.Post("/login", "name=admin&password=wrong", FORM)->status, 200);

  // Twice the number of handler threads: if waiting attempts held those threads, none would be
  // left and the requests below would stand still.
  constexpr int SLOWED = 2 * web::HANDLER_THREADS;
  std::atomic<int> slowed_done{0};
  // Declared after the service and the counter, so an early return from a failed ASSERT first
  // waits for these tasks, which use both.
  std::vector<std::future<void>> slowed;
  for (int i = 0; i < SLOWED; ++i)
    slowed.push_back(std::async(std::launch::async, [&] {
      auto g = client_from("127.0.0.3", service.port());
      g.set_read_timeout(30, 0);
      g.Post("/login", "name=admin&password=wrong", FORM);
      ++slowed_done;
    }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let them reach their waits
  auto other = client_from("127.0.0.2", service.port());
  auto page = other.Get("/progress");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto login = other.Post("/login", "name=admin&password=admin-pass", FORM);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  // Checked after both requests were answered. A count of 0 shows that they were served during the
  // waits and not after them.
  EXPECT_EQ(slowed_done, 0) << "the other address waited for the slowed attempts";
  for (auto& s : slowed) s.get();
}

// Guesses a page elsewhere makes the owner's browser post are refused
// unchecked and leave the owner's address unslowed.
TEST(LogInThrottle, CrossSiteAttemptsCountAgainstNobody) {
  TestService service;
  auto http = service.client();
  // The eighth attempt has the right password and is refused like the others, so the answer tells
  // the foreign page nothing about it.
  for (int i = 0; i < 8; ++i) {
    auto r = http.Post("/login", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}},
                       i == 7 ? "name=admin&password=admin-pass" : "name=admin&password=wrong", FORM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_FALSE(r->has_header("Set-Cookie"));
  }
  // No address was recorded at all, so the owner's log-in on the next line starts with a clean
  // count.
  EXPECT_EQ(service.svc.login_throttle.remembered(), 0u);
  EXPECT_EQ(http.Post("/login", "name=admin&password=admin-pass", FORM)->status, 302);
}

TEST_F(Manage, EveryLogInCostsOneHashWhetherOrNotTheNameExists) {
  service.folder.sql("insert into users(name,pwd) values('clerk','counter 7')");
  // Covers an unknown name, an empty or missing password, a missing name, a password stored as
  // plain text and a right one. One hash in each case keeps the time of an answer from showing
  // whether the name exists.
  for (const char* body : {"name=admin&password=wrong", "name=nobody&password=wrong", "name=nobody&password=",
                           "name=admin", "password=x", "name=clerk&password=wrong", "name=admin&password=admin-pass"}) {
    // The counter runs on across requests, so only the difference around a single log-in is
    // compared.
    long long before = store::hashes_run();
    ASSERT_TRUE(http.Post("/login", body, FORM));
    EXPECT_EQ(store::hashes_run() - before, 1) << body;
  }
}

TEST(LogInThrottle, GuessesSpreadOverManyAddressesSlowNewAddressesButNotTheOwner) {
  // The shop's allowance of 8 failures is counted over all addresses. It is used up exactly by the
  // loop below, and the next failure from a new address then meets the spacing of 2 seconds.
  TestService service([](web::Service& svc) {
    svc.login_throttle.limits.shop_free_failures = 8;
    svc.login_throttle.limits.shop_spacing = std::chrono::seconds(2);
  });
  // The owner logs in successfully first, which is what sets this address apart from new ones
  // later.
  EXPECT_EQ(client_from("127.0.0.9", service.port()).Post("/login", "name=admin&password=admin-pass", FORM)->status,
            302);
  // One guess from each of many addresses, as a guesser that keeps taking
  // new ones would send.
  for (int i = 1; i <= 8; ++i) {
    std::string source = "127.0.1." + std::to_string(i);
    EXPECT_EQ(client_from(source.c_str(), service.port()).Post("/login", "name=admin&password=x", FORM)->status, 200);
  }
  std::atomic<bool> guess_done{false};
  // The ninth guess comes from an address not used before and runs beside the test, so that its
  // wait can be observed.
  auto guess = std::async(std::launch::async, [&] {
    auto r = client_from("127.0.2.1", service.port()).Post("/login", "name=admin&password=y", FORM);
    guess_done = true;
    return r;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it reach its wait
  auto owner = client_from("127.0.0.9", service.port()).Post("/login", "name=admin&password=admin-pass", FORM);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->status, 302);
  // Still waiting although the owner has been answered: the new address is held back while the
  // owner's known one passes.
  EXPECT_FALSE(guess_done) << "a new address was not slowed with the shop";
  auto r = guess.get();
  ASSERT_TRUE(r);
  // After its wait the guess gets the ordinary failure page, with nothing to show that it was
  // slowed.
  EXPECT_NE(r->body.find("用户名或密码错误!"), std::string::npos);
}
