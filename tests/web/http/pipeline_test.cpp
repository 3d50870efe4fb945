// The request pipeline's rules, through the real server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "raw_request.h"
#include "resident_memory.h"
#include "test_service.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

using testsupport::raw_exchange;
using testsupport::send_filler;
using testsupport::status_line;
using testsupport::TestService;

namespace {

std::vector<web::Route> test_routes() {
  auto routes = web::route_table();
  const std::vector<std::string> GET{"GET"};
  const std::vector<std::string> POST{"POST"};
  const std::vector<std::string> BOTH{"GET", "POST"};
  routes.push_back({.pattern = "/t/echo", .methods = BOTH, .handler = [](web::Call& c) { c.text(c.required("a")); }});
  routes.push_back(
      {.pattern = "/t/whole", .methods = BOTH, .handler = [](web::Call& c) { c.text(std::to_string(c.whole("n"))); }});
  routes.push_back({.pattern = "/t/throw", .methods = GET, .handler = [](web::Call&) -> void {
                      throw std::runtime_error("secret detail of the failure");
                    }});
  routes.push_back({.pattern = "/t/post_only", .methods = POST, .handler = [](web::Call& c) { c.text("posted"); }});
  routes.push_back({.pattern = "/t/protected", .methods = GET, .login_required = true, .handler = [](web::Call& c) {
                      c.text("inside as " + c.session.user->name);
                    }});
  routes.push_back(
      {.pattern = "/t/cross", .methods = BOTH, .cross_domain = true, .handler = [](web::Call& c) { c.text("cross"); }});
  routes.push_back({.pattern = "/t/flashes", .methods = GET, .handler = [](web::Call& c) {
                      std::string out;
                      for (auto& [cat, msg] : c.session.take_flashes()) out += cat + ":" + msg + ";";
                      c.text(out);
                    }});
  routes.push_back({.pattern = "/t/body", .methods = POST, .handler = [](web::Call& c) {
                      c.text(std::to_string(c.body.size()) + "/" + std::to_string(c.files.size()));
                    }});
  routes.push_back({.pattern = "/t/value",
                    .methods = POST,
                    .handler = [](web::Call& c) { c.text(c.required("a")); },
                    .max_body = web::MAX_BODY_BYTES});
  // Takes large bodies and keeps each a while, so that bodies sent together
  // are held together.
  routes.push_back({.pattern = "/t/hold",
                    .methods = POST,
                    .handler =
                        [](web::Call& c) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                          // A form body's bytes are in its pairs by now.
                          size_t n = c.body.size();
                          for (const auto& [name, value] : c.form) n += name.size() + value.size();
                          c.text(std::to_string(n));
                        },
                    .max_body = web::MAX_BODY_BYTES});
  return routes;
}

// The client is made from the service, so the service is declared first; it is then also destroyed
// last, after the client has gone.
struct Pipeline : ::testing::Test {
  TestService service{nullptr, test_routes()};
  httplib::Client http = service.client();
};

// Tells a header sent twice from one sent once, which reading its value cannot. The result must
// hold an answer.
size_t header_count(const httplib::Result& r, const std::string& name) {
  return r->get_header_value_count(name);
}

// The largest growth of the resident memory while it lives, sampled.
class PeakGrowth {
 public:
  PeakGrowth()
      : before_(testsupport::resident_kib()), sampler_([this] {
          // Samples every 2 ms, so a shorter peak can slip through; kib() takes one more reading
          // at the end.
          while (!done_) {
            peak_ = std::max(peak_.load(), testsupport::resident_kib());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~PeakGrowth() { stop(); }
  long kib() {
    stop();
    return std::max(peak_.load(), testsupport::resident_kib()) - before_;
  }

 private:
  // Runs twice when kib() was called, once there and once in the destructor. The joinable test
  // makes the second call harmless. Without the join, destroying a running thread would end the
  // process.
  void stop() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  // The order of these members matters: they are initialised as declared, so the starting level is
  // read and both atomics exist before the thread that uses them starts.
  long before_;
  std::atomic<long> peak_{0};
  std::atomic<bool> done_{false};
  std::thread sampler_;
};

// Writes only the head. The length is whatever the caller claims, so a test can declare a large
// body and send little or nothing of it. "Connection: close" has the server end the connection
// after its answer.
std::string request_head(const std::string& method, const std::string& path, size_t length,
                         const std::string& type = "application/octet-stream") {
  return method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// The answers in what a connection received, each as its status line and
// body.
std::vector<std::pair<std::string, std::string>> answers_in(std::string got) {
  std::vector<std::pair<std::string, std::string>> answers;
  for (size_t end; (end = got.find("\r\n\r\n")) != std::string::npos;) {
    std::string head = got.substr(0, end);
    size_t at = head.find("Content-Length: ");
    size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    answers.emplace_back(head.substr(0, head.find("\r\n")), got.substr(end + 4, length));
    got.erase(0, end + 4 + length);
  }
  return answers;
}

}  // namespace

// A value in the query wins over one of the same name in the form. A missing value gives 400, one
// that is no whole number 500. A plus means a space in a form body, but in "n=+-3+" the signs
// arrive as they are and make the number invalid, while "%20-3%20" is trimmed to -3.
TEST_F(Pipeline, StatusRules) {
  struct Case {
    std::string method, path, body;
    int status;
    std::string text;
  } cases[] = {
      {"GET", "/t/echo?a=hi", "", 200, "hi"},
      {"POST", "/t/echo", "a=from+form%21", 200, "from form!"},
      {"POST", "/t/echo?a=query", "a=form", 200, "query"},
      {"GET", "/t/echo", "", 400, ""},
      {"POST", "/t/echo", "b=1", 400, ""},
      {"GET", "/t/whole?n=%2B5", "", 200, "5"},
      {"GET", "/t/whole?n=+-3+", "", 500, ""},
      {"GET", "/t/whole?n=%20-3%20", "", 200, "-3"},
      {"GET", "/t/whole?n=70mm", "", 500, ""},
      {"GET", "/t/throw", "", 500, ""},
      {"GET", "/t/post_only", "", 405, ""},
      {"PUT", "/t/echo", "a=1", 405, ""},
      {"DELETE", "/photo/phone", "", 405, ""},
      {"GET", "/no/such/route", "", 404, ""},
  };
  for (const auto& c : cases) {
    // The client has one function for each method; what is not GET, POST or PUT is sent as DELETE,
    // without a body.
    httplib::Result r = c.method == "GET"    ? http.Get(c.path.c_str())
                        : c.method == "POST" ? http.Post(c.path.c_str(), c.body, "application/x-www-form-urlencoded")
                        : c.method == "PUT"  ? http.Put(c.path.c_str(), c.body, "application/x-www-form-urlencoded")
                                             : http.Delete(c.path.c_str());
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
    if (c.status == 200) {
      EXPECT_EQ(r->body, c.text);
      EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
    if (c.status == 405) {
      EXPECT_TRUE(r->has_header("Allow"));
    }
    // A failure's own text never reaches the client.
    EXPECT_EQ(r->body.find("secret detail"), std::string::npos);
    // The headers are searched too, since a failure's text could leave by them as well as by the
    // page.
    for (const auto& h : r->headers) EXPECT_EQ(h.second.find("secret detail"), std::string::npos);
  }
}

// HEAD follows GET: the same status with an empty body, and 405 on a route that takes only POST.
TEST_F(Pipeline, HeadIsAnsweredWhereGetIs) {
  auto r = http.Head("/photo/phone");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->body.empty());
  auto p = http.Head("/t/post_only");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->status, 405);
}

// A preflight is answered alike for each of these routes, whether or not it sets cross_domain. The
// flag shows in the real answer: /t/cross adds fixed lists of methods and headers, a plain route
// only the allowed origin.
TEST_F(Pipeline, CrossOriginRules) {
  httplib::Headers preflight{{"Origin", "http://elsewhere.example"},
                             {"Access-Control-Request-Method", "POST"},
                             {"Access-Control-Request-Headers", "content-type"}};
  for (const char* path : {"/api/phone/pltfile", "/photo/phone", "/t/cross", "/t/post_only"}) {
    auto r = http.Options(path, preflight);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*") << path;
    // Browsers reject an answer that carries this header twice, so both the value and the count
    // matter.
    EXPECT_EQ(header_count(r, "Access-Control-Allow-Origin"), 1u) << path;
    EXPECT_NE(r->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
    // The preflight's own wish is sent back: it asked for content-type, so that is what is
    // allowed.
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "content-type");
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Credentials"));
  }

  auto cross = http.Get("/t/cross", httplib::Headers{{"Origin", "http://elsewhere.example"}});
  ASSERT_TRUE(cross);
  EXPECT_EQ(header_count(cross, "Access-Control-Allow-Origin"), 1u);
  EXPECT_EQ(cross->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(cross->get_header_value("Access-Control-Allow-Methods"), "PUT,GET,POST,DELETE");
  EXPECT_EQ(cross->get_header_value("Access-Control-Allow-Headers"), "Referer,Accept,Origin,User-Agent");

  auto plain = http.Get("/photo/phone");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_FALSE(plain->has_header("Access-Control-Allow-Methods"));
}

TEST_F(Pipeline, LoginGateRedirectsAndFlashes) {
  auto r = http.Get("/t/protected");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  std::string location = r->get_header_value("Location");
  ASSERT_EQ(location.rfind("/login?next=", 0), 0u) << location;
  // The first 12 characters are "/login?next="; what follows is the encoded path to return to
  // after the log-in.
  EXPECT_EQ(httplib::detail::decode_url(location.substr(12), true), "/t/protected");
  std::string set_cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(set_cookie.find("SameSite=Lax"), std::string::npos);
  // Keeps the name and value and drops attributes such as HttpOnly, which a browser does not send
  // back either.
  std::string cookie = set_cookie.substr(0, set_cookie.find(';'));

  // The message set by the redirect travels with the session, so the cookie must be handed on for
  // the next request to find it.
  auto flashes = http.Get("/t/flashes", httplib::Headers{{"Cookie", cookie}});
  ASSERT_TRUE(flashes);
  EXPECT_EQ(flashes->body, "info:请登录;");

  auto in = http.Get("/t/protected", httplib::Headers{{"Cookie", service.session_cookie("admin")}});
  ASSERT_TRUE(in);
  EXPECT_EQ(in->status, 200);
  EXPECT_EQ(in->body, "inside as admin");
}

// Each cookie fails for a reason of its own: one changed bit, a signature made with another key, a
// user who no longer exists, no time of issue, and no content at all. All must end at the log-in
// redirect, not in an error.
TEST_F(Pipeline, ForgedAndStaleSessionsDoNotPass) {
  std::string good = service.session_cookie("admin");
  std::string tampered = good;
  tampered[tampered.find('=') + 2] ^= 1;
  web::Session s;
  s.user = web::User{"admin"};
  std::string other_key = std::string("session=") + web::encode_session(s, "some other key");
  service.folder.sql("insert into users(name,pwd) values('gone','x')");
  // The cookie is made while the user still exists, so its signature is good. Only a look at the
  // users table during the request can refuse it.
  std::string removed_user = service.session_cookie("gone");
  service.folder.sql("delete from users where name='gone'");
  // Signed, but without the time it was issued (as the previous release made them).
  std::string timeless = std::string("session=") + web::encode_session(s, testsupport::TEST_SECRET);
  for (const std::string& cookie : {tampered, other_key, removed_user, timeless, std::string("session=")}) {
    auto r = http.Get("/t/protected", httplib::Headers{{"Cookie", cookie}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302) << cookie;
  }
}

TEST_F(Pipeline, StaticFilesStayInTheirFolder) {
  auto css = http.Get("/static/css/site.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  // The paths try to leave the folder by dots, plain or encoded, by backslashes, by an absolute
  // path and by a drive letter. A zero byte, a folder and a missing file get the same 404, so the
  // answer does not tell them apart.
  for (const char* path : {"/static/../db/printer.db", "/static/%2e%2e/db/printer.db", "/static/..%2fdb%2fprinter.db",
                           "/static/css/..%5c..%5cdb%5cprinter.db", "/static/%2fetc%2fpasswd", "/static//etc/passwd",
                           "/static/css/%00site.css", "/static/css", "/static/nothing.js", "/static/C:%5cwindows"}) {
    auto r = http.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    // A SQLite database begins with the text "SQLite format 3", so this word in the body would
    // mean that the file itself was served.
    EXPECT_EQ(r->body.find("SQLite"), std::string::npos);
  }
}

// Sends 200 MiB as a chunked body, from a thread while this one waits for
// the answer; returns the status line.
std::string send_chunked(int port, const std::string& path, const std::string& content_type,
                         const std::string& preamble) {
  std::string head = "POST " + path +
                     " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Type: " + content_type + "\r\n\r\n";
  // The preamble travels as the first chunk, its size in hexadecimal. An empty one must be left
  // out, because a chunk of size zero ends the body.
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", preamble.size());
  if (!preamble.empty()) head += size + preamble + "\r\n";
  return status_line(raw_exchange(port, head, [](testsupport::Socket sock) {
    // 100000 in hexadecimal is 1048576, the 1 MiB of filler that follows. The closing chunk is
    // never sent, so the server has to answer before the body is complete. Once it has closed the
    // connection, sending fails and the loop stops.
    std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    for (int i = 0; i < 200; ++i)
      if (!testsupport::send_text(sock, chunk)) break;
  }));
}

TEST_F(Pipeline, ChunkedBodiesOverTheBoundAreRefusedWithBoundedMemory) {
  struct Case {
    const char* path;
    const char* type;
    std::string preamble;
  } cases[] = {
      {"/t/body", "application/octet-stream", ""},
      {"/login", "multipart/form-data; boundary=XyZ", "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n"},
      {"/plt/upload", "multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.plt\"\r\n\r\n"},
      // A route without POST: the library would read the body whole before
      // answering 405.
      {"/manage", "application/octet-stream", ""},
  };
  for (const auto& c : cases) {
    [[maybe_unused]] long before = testsupport::resident_kib();
    EXPECT_EQ(send_chunked(service.port(), c.path, c.type, c.preamble).rfind("HTTP/1.1 413", 0), 0u) << c.path;
#ifndef __SANITIZE_ADDRESS__  // its quarantine keeps freed memory resident
    // The bounds are 16 KiB and 64 MiB (written to disk); the rest of the
    // 200 MiB was never held.
    EXPECT_LT(testsupport::resident_kib() - before, 100 * 1024) << c.path;
#endif
  }
  // And the service goes on.
  auto r = http.Get("/t/echo?a=still");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "still");
}

// The bound is inclusive: SMALL bytes pass at /login and one more gives 413. A 400 from the
// picture and file routes shows that the body was taken and only values were missing. The size is
// judged before path and method, so an unknown route answers 413 here, not 404.
TEST_F(Pipeline, EachRouteBoundsItsBodyAndADeclaredLengthBeyondIsRefusedUnread) {
  const size_t SMALL = web::MAX_FORM_BODY_BYTES;
  struct Case {
    const char* method;
    const char* path;
    size_t length;
    int status;
  } cases[] = {
      {"POST", "/login", SMALL, 200},
      {"POST", "/login", SMALL + 1, 413},
      {"POST", "/manage/change_mode", SMALL + 1, 413},
      {"POST", "/t/body", SMALL + 1, 413},
      // The routes that take a picture or a file (here without the values
      // they need).
      {"POST", "/photo/print", SMALL + 1, 400},
      {"POST", "/plt/upload", SMALL + 1, 400},
      {"POST", "/photo/print", web::MAX_BODY_BYTES + 1, 413},
      // Bodies that no route takes.
      {"PUT", "/t/echo", SMALL + 1, 413},
      {"POST", "/manage", SMALL + 1, 413},
      {"POST", "/no/such/route", SMALL + 1, 413},
  };
  for (const auto& c : cases) {
    std::string head = request_head(c.method, c.path, c.length, "application/x-www-form-urlencoded");
    // A refused body is answered before it is sent; any other is sent whole.
    size_t sent = c.status == 413 ? 0 : c.length;
    // With nothing sent, a server that waited for the declared body would not answer, so a 413
    // here must come from the length alone.
    std::string answer = raw_exchange(service.port(), head, [&](testsupport::Socket sock) { send_filler(sock, sent); });
    // Twelve characters cover "HTTP/1.1 " and the three digits of the status.
    EXPECT_EQ(status_line(answer).substr(0, 12), "HTTP/1.1 " + std::to_string(c.status))
        << c.method << " " << c.path << " " << c.length;
  }
}

TEST_F(Pipeline, ManyOversizedLogInBodiesAtOnceAreRefusedWithoutBeingRead) {
  constexpr int CLIENTS = 20;
  constexpr long DECLARED = 60'000'000;
  PeakGrowth growth;
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < CLIENTS; ++i)
    answers.push_back(std::async(std::launch::async, [&] {
      // 60 MB declared, 1 MiB of it sent: the answer comes without the rest.
      return raw_exchange(service.port(),
                          request_head("POST", "/login", DECLARED, "application/x-www-form-urlencoded"),
                          [](testsupport::Socket sock) { send_filler(sock, 1 << 20); });
    }));
  for (auto& a : answers) {
    std::string answer = a.get();
    EXPECT_EQ(status_line(answer).rfind("HTTP/1.1 413", 0), 0u) << "answer: " << answer.substr(0, 200);
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Far below what the declared bodies would take (1.2 GB): none is read or
  // set aside for. The bound leaves room for the threads of 20 connections
  // on each side, whose whole stacks wine commits at once.
  EXPECT_LT(growth.kib(), CLIENTS * DECLARED / 10 / 1024);
#endif
}

TEST_F(Pipeline, LargeBodiesSentTogetherAreHeldWithinTheMemoryForBodies) {
  // A form body is set aside for five times over while it is parsed, so six
  // of 12 MiB ask for 360 MiB together, more than there is for bodies, while
  // only 72 MiB cross the socket: those that wait are let in within their
  // wait even where loopback moves a few tens of MB a second (wine).
  constexpr size_t BODY = 12u << 20;
  // Each sender has a thread of its own, so all six bodies are under way together.
  constexpr int SENDERS = 6;
  PeakGrowth growth;
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < SENDERS; ++i)
    answers.push_back(std::async(std::launch::async, [&] {
      return raw_exchange(
          service.port(), request_head("POST", "/t/hold", BODY, "application/x-www-form-urlencoded"),
          [&](testsupport::Socket sock) { send_filler(sock, BODY); }, true);
    }));
  // Each waits its turn and is served whole.
  for (auto& a : answers) {
    std::string answer = a.get();
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
    // The handler answers with the number of bytes it received, so 12582912 after the blank line
    // proves that the body arrived whole.
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), std::to_string(BODY));
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The allowance is all the memory meant for bodies plus 48 MiB for everything else, turned into
  // KiB.
  EXPECT_LT(growth.kib(), static_cast<long>((web::MAX_BODIES_IN_FLIGHT_BYTES + (48u << 20)) / 1024));
#endif
}

// An item without a file name is a field, which the route finds like a form value; one with a name
// is a file. For /t/body this gives "0/1": the raw body is empty once split into parts, and the
// field is not counted as a file.
TEST_F(Pipeline, MultipartFieldsAndFiles) {
  httplib::MultipartFormDataItems items{{"a", "field value", "", ""},
                                        {"file", "PU0,0;", "cut.plt", "application/octet-stream"}};
  auto r = http.Post("/t/echo", items);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "field value");
  auto b = http.Post("/t/body", items);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->body, "0/1");
}

// A client that waits for leave before it sends its body is given it once,
// and its answer after the body.
TEST_F(Pipeline, ABodyAwaitingLeaveToComeGetsOneInterimAnswerThenItsAnswer) {
  testsupport::Socket sock = testsupport::connect_loopback(service.port());
  testsupport::limit_receive_wait(sock, 10);
  testsupport::send_text(sock,
                         "POST /t/body HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                         "Content-Type: application/octet-stream\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
  auto receive_all = [&](bool head_only) {
    std::string got;
    char buf[4096];
    for (long n; (!head_only || got.find("\r\n\r\n") == std::string::npos) &&
                 (n = testsupport::receive_some(sock, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    return got;
  };
  EXPECT_EQ(receive_all(true), "HTTP/1.1 100 Continue\r\n\r\n");
  testsupport::send_text(sock, std::string(1000, 'x'));
  std::string answer = receive_all(false);
  testsupport::close_socket(sock);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 6), "1000/0");
}

// A body larger than what is read ahead, sent in pieces with pauses between
// them (an escape split across two), is read whole and no further: the next
// request on the connection, sent right behind it, is answered too.
TEST_F(Pipeline, ALargeBodyComingInPiecesIsFollowedByTheNextRequestOnItsConnection) {
  std::string value, expected;
  for (int i = 0; value.size() < (600u << 10); ++i) {
    value += "x%41+%u20AC" + std::to_string(i);
    expected += "xA \xE2\x82\xAC" + std::to_string(i);
  }
  const std::string form = "a=" + value;
  const std::string head = "POST /t/value HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n";
  auto send_pieces = [&](testsupport::Socket sock) {
    const size_t cuts[] = {100, 20000, 20001, 300000, form.find('%', 400000) + 1};
    size_t sent = 0;
    for (size_t cut : cuts) {
      testsupport::send_text(sock, std::string_view(form).substr(sent, cut - sent));
      sent = cut;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The rest and the next request in one piece.
    testsupport::send_text(sock, form.substr(sent) + request_head("POST", "/t/body", 1000) + std::string(1000, 'y'));
  };
  auto answers = answers_in(raw_exchange(service.port(), head, send_pieces, true));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].first, "HTTP/1.1 200 OK");
  EXPECT_EQ(answers[0].second, expected);
  EXPECT_EQ(answers[1].first, "HTTP/1.1 200 OK");
  EXPECT_EQ(answers[1].second, "1000/0");
}

// A body whose client stops sending before its declared length is answered
// 400, a form or any other.
TEST_F(Pipeline, ABodyEndedBeforeItsLengthIsRefused) {
  for (const char* type : {"application/x-www-form-urlencoded", "application/octet-stream"}) {
    std::string answer = raw_exchange(
        service.port(), request_head("POST", "/t/value", 1u << 20, type),
        [](testsupport::Socket sock) {
          testsupport::send_text(sock, "a=" + std::string(300u << 10, 'x'));
          testsupport::end_sending(sock);
        },
        true);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request") << type;
  }
}
