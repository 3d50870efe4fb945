// The catalogue relays through the real server, against a scripted
// catalogue service reached over https.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "fake_outside.h"
#include "test_service.h"

using namespace std::chrono_literals;
using testsupport::FakeOutside;
using testsupport::TestService;

namespace {

const char* FORM = "application/x-www-form-urlencoded";

// The catalogue comes first because the service's setup reads its host and certificate file.
// Without that CA file the https calls would fail, as the separate TLS test shows.
struct CatalogueRelay : ::testing::Test {
  FakeOutside catalogue{FakeOutside::Scheme::https};
  TestService service{[this](web::Service& svc) {
    svc.settings.CATALOGUE_API_HOST = catalogue.host();
    svc.settings.CA_FILE = catalogue.ca_file();
    svc.outside_deadline = testsupport::TLS_CALL_DEADLINE;
  }};
};

struct RelayCase {
  const char* route;
  const char* request_body;
  const char* outside_path;
  const char* outside_body;  // the form the catalogue receives, fields in order
};

// The serieslist row sends brand_id before category_id and expects the reverse, so the outgoing
// order must come from the route and not from the request.
const RelayCase relays[] = {
    {"/api/phone/classifylist", "", "/api/datalist/category", ""},
    {"/api/phone/brandlist", "category_id=3", "/api/datalist/brand", "category_id=3"},
    {"/api/phone/serieslist", "brand_id=7&category_id=3", "/api/datalist/series", "category_id=3&brand_id=7"},
    {"/api/phone/modellist", "series_id=12", "/api/datalist/model", "series_id=12"},
};

TEST_F(CatalogueRelay, EachListMakesOneCallWithItsFieldsInOrder) {
  const std::string answer = "{\"data\": [{\"id\": 1, \"name\": \"\xe6\x89\x8b\xe6\x9c\xba\"}]}";
  catalogue.answer(200, answer);
  for (size_t i = 0; i < std::size(relays); ++i) {
    const auto& r = relays[i];
    auto res = service.client().Post(r.route, r.request_body, FORM);
    ASSERT_TRUE(res) << r.route;
    EXPECT_EQ(res->status, 200) << r.route;
    EXPECT_EQ(res->body, answer) << r.route;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << r.route;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "sandbox; default-src 'none'") << r.route;
    auto seen = catalogue.seen();
    // The record grows over the whole loop, so after route i it must hold i + 1 calls. A second
    // call for one list would show here.
    ASSERT_EQ(seen.size(), i + 1) << r.route;
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].path, r.outside_path);
    EXPECT_EQ(seen[i].body, r.outside_body) << r.route;
    if (*r.outside_body) {
      EXPECT_EQ(seen[i].content_type, FORM);
    } else {
      EXPECT_EQ(seen[i].content_type, "") << "a call without fields sends no content type";
      EXPECT_TRUE(seen[i].content_length == "0" || seen[i].content_length.empty());
    }
  }
}

// The value decodes to 1&category_id=9. Passed on without encoding it again, it would reach the
// catalogue as two fields, so the outgoing body may hold no bare ampersand.
TEST_F(CatalogueRelay, AValueCannotAddFieldsToTheOutsideForm) {
  catalogue.answer(200, "[]");
  auto res = service.client().Post("/api/phone/modellist", "series_id=1%26category_id%3D9", FORM);
  ASSERT_TRUE(res);
  ASSERT_EQ(catalogue.seen().size(), 1u);
  const std::string body = catalogue.seen()[0].body;
  EXPECT_EQ(body.rfind("series_id=1", 0), 0u) << body;
  EXPECT_EQ(body.find('&'), std::string::npos) << body;
  EXPECT_EQ(body.find("category_id="), std::string::npos) << body;
}

TEST_F(CatalogueRelay, ErrorAnswersArePassedOnAs200) {
  catalogue.answer(404, "no such brand");
  auto res = service.client().Post("/api/phone/brandlist", "category_id=99", FORM);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "no such brand");
}

// The serieslist route appears twice, with one of its two fields left out each time. The check
// after the loop shows that validation happens before any outside call.
TEST_F(CatalogueRelay, AMissingValueEndsWith400AndCallsNothing) {
  const char* incomplete[][2] = {
      {"/api/phone/brandlist", ""},
      {"/api/phone/serieslist", "category_id=3"},
      {"/api/phone/serieslist", "brand_id=7"},
      {"/api/phone/modellist", "category_id=3"},
  };
  for (const auto& [route, body] : incomplete) {
    auto res = service.client().Post(route, body, FORM);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << route << " " << body;
  }
  EXPECT_TRUE(catalogue.seen().empty());
}

TEST_F(CatalogueRelay, AStalledCatalogueEndsWith500) {
  // The answer comes 1.5 seconds after the deadline, so the service must give up first and report
  // 500 by itself.
  catalogue.answer(200, "late", testsupport::TLS_CALL_DEADLINE + 1500ms);
  auto res = service.client().Post("/api/phone/classifylist");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
}

TEST(CatalogueRelayTls, ACatalogueWhoseCertificateIsNotTrustedEndsWith500) {
  FakeOutside catalogue{FakeOutside::Scheme::https};
  catalogue.answer(200, "[]");
  // CA_FILE is left unset, so the handshake fails before a request is sent. That is why the
  // catalogue must have seen nothing.
  TestService service{[&](web::Service& svc) { svc.settings.CATALOGUE_API_HOST = catalogue.host(); }};
  auto res = service.client().Post("/api/phone/classifylist");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_TRUE(catalogue.seen().empty());
}

TEST_F(CatalogueRelay, ClassifyListWritesItsDiagnosticLineAtInfo) {
  // The sink is the thread-safe kind because the route logs from a server thread. It holds the
  // last 16 messages, which leaves room for other lines around the expected one.
  auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>("test", ring);
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(logger);
  catalogue.answer(200, "[]");
  auto res = service.client().Post("/api/phone/classifylist");
  // The default logger is global, so it is put back before the first assertion that could leave
  // the test early.
  spdlog::set_default_logger(previous);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  bool found = false;
  for (const auto& msg : ring->last_raw()) {
    if (msg.payload == "/api/phone/classifylist call") {
      found = true;
      EXPECT_EQ(msg.level, spdlog::level::info);
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
