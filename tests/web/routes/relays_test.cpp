// The relays through the real server, against a scripted outside service.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "fake_outside.h"
#include "test_service.h"

using namespace std::chrono_literals;
using testsupport::FakeOutside;
using testsupport::TestService;

namespace {

// Runs the relay routes of a real service whose two outside hosts both point at one scripted
// server. A test sets the reply with outside.answer(), sends a request through service.client(),
// and reads outside.seen() to learn what was forwarded. The member outside must stay declared
// before service: the setup lambda calls outside.host() while service is being constructed. The
// 300 ms deadline bounds how long a relay waits, which the stalling test relies on.
struct Relays : ::testing::Test {
  FakeOutside outside;
  TestService service{[this](web::Service& svc) {
    svc.settings.IMG_API_HOST = outside.host();
    svc.settings.MODEL_STORE_HOST = outside.host();
    svc.outside_deadline = 300ms;
  }};
};

TEST_F(Relays, OutsideBodyAndErrorStatusComeBackUnchangedAs200) {
  // The bytes 0x01 and 0xff matter: 0xff never occurs in valid UTF-8, so a relay that decoded and
  // encoded the text again would change the body.
  const std::string body = std::string("{\"data\": []}\n\x01\xff tail", 19);
  outside.answer(503, body);
  auto res = service.client().Post("/net_img_type");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, body);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  auto seen = outside.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/img/api");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[0].content_type, "");
}

TEST_F(Relays, GetNetImgFetchesOnlyPathsOfTheContentStore) {
  outside.answer(200, "data:image/png;base64,iVBORw0KGgo=");
  auto ok = service.client().Get("/get_net_img?img_name=%2Fbanner%2Fa.jpg");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "data:image/png;base64,iVBORw0KGgo=");
  ASSERT_EQ(outside.seen().size(), 1u);
  EXPECT_EQ(outside.seen()[0].path, "/banner/a.jpg");

  // None of these names starts with a slash. Put straight after the host, the first would lengthen
  // the host name and the third would turn the host into the user part of the address. The last
  // case leaves the parameter out altogether.
  struct Case {
    const char* query;
    int status;
  } refused[] = {
      {"?img_name=.example.net%2Fa.jpg", 400},
      {"?img_name=", 400},
      {"?img_name=%40evil.example%2Fa.jpg", 400},
      {"", 400},
  };
  for (const auto& c : refused) {
    auto res = service.client().Get(std::string("/get_net_img") + c.query);
    ASSERT_TRUE(res) << c.query;
    EXPECT_EQ(res->status, c.status) << c.query;
  }
  // The one request counted here is the successful fetch at the top of the test.
  EXPECT_EQ(outside.seen().size(), 1u) << "a refused name must not be fetched";
}

// An outside service answering a page must not get a script run under the
// shop's origin: the body and type stay as they were, the browser is told
// not to sniff it and to treat it as a sandbox without any resource.
TEST_F(Relays, OutsidePagesAreAnsweredSandboxed) {
  const std::string page = "<html><script>fetch('/manage')</script></html>";
  outside.answer(200, page);
  for (const char* path : {"/get_net_img?img_name=/x.png", "/net_img_type"}) {
    auto res = service.client().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body, page) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "sandbox; default-src 'none'") << path;
  }
}

TEST_F(Relays, GetNetImgTakesTheNameFromTheFormBodyToo) {
  outside.answer(200, "x");
  auto res = service.client().Post("/get_net_img", "img_name=%2Fpics%2Fsea.png", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_EQ(outside.seen().size(), 1u);
  EXPECT_EQ(outside.seen()[0].path, "/pics/sea.png");
}

TEST_F(Relays, AnOutsideServiceThatStallsOrIsGoneEndsWith500) {
  // The reply comes after 1500 ms, five times the deadline, so both relays have to give up by
  // themselves. An answer with status 500 is expected, not a dropped connection.
  outside.answer(200, "late", 1500ms);
  auto stalled = service.client().Post("/net_img_type");
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->status, 500);
  auto late = service.client().Get("/get_net_img?img_name=/a.png");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 500);

  TestService unreachable{[](web::Service& svc) {
    // Port 1 on the loopback address normally has no listener, so the connection fails at once
    // instead of running into the deadline.
    svc.settings.IMG_API_HOST = "127.0.0.1:1";
    svc.outside_deadline = 300ms;
  }};
  auto gone = unreachable.client().Post("/net_img_type");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 500);
}

TEST(RelaysWithoutSettings, AnEmptyHostSettingEndsWith500) {
  TestService service;
  for (const char* path : {"/net_img_type", "/api/phone/classifylist", "/photo/print_page"}) {
    auto res = service.client().Post(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 500) << path;
  }
}

}  // namespace
