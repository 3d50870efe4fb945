// The customer's ticket page through the real server: the print's answer
// links to it, the link holds only with its signature, and it follows the
// job from held to printed to removed without showing anything else.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>

#include "store/database.h"
#include "test_service.h"

using testsupport::TestService;

namespace {

const char* PNG_1PX =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

void configure(web::Service& svc) { svc.settings.printer.backend = PrinterBackend::simulated; }

std::string state_of(TestService& s, const std::string& link) {
  auto r = s.client().Get(std::string(link).replace(0, std::string("/photo/ticket").size(), "/photo/ticket/state"));
  if (!r || r->status != 200) return r ? "status " + std::to_string(r->status) : "no answer";
  return nlohmann::json::parse(r->body)["state"].get<std::string>();
}

TEST(Ticket, TheLinkOfAPrintFollowsItsJobAndNothingElse) {
  TestService s(configure);
  auto print = [&] {
    return s.client().Post("/photo/print", httplib::Params{{"width", "50"}, {"height", "80"}, {"image", PNG_1PX}});
  };
  store::write_print_mode(s.svc.database(), store::PrintMode::held);
  auto held = print();
  ASSERT_TRUE(held);
  ASSERT_EQ(held->status, 200);
  EXPECT_EQ(held->body, R"({"ret": 0, "info": "success"})");
  EXPECT_EQ(held->get_header_value("X-Ticket-State"), "held");
  std::string link = held->get_header_value("X-Ticket-Link");
  ASSERT_TRUE(link.starts_with("/photo/ticket?t=")) << link;
  EXPECT_EQ(state_of(s, link), "waiting");

  auto page = s.client().Get(link);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(R"(id="number">1<)"), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("data:image"), std::string::npos);

  store::write_print_mode(s.svc.database(), store::PrintMode::print_at_once);
  auto printed = print();
  ASSERT_TRUE(printed);
  EXPECT_EQ(printed->get_header_value("X-Ticket-State"), "printed");
  std::string second = printed->get_header_value("X-Ticket-Link");
  EXPECT_NE(second, link);
  EXPECT_EQ(state_of(s, second), "printed");  // the simulated printer is never busy
  EXPECT_EQ(state_of(s, link), "waiting");

  // A job the shop removed: the link stays and says so.
  SQLite::Database(s.folder.database().string(), SQLite::OPEN_READWRITE).exec("delete from printer where number=1");
  EXPECT_EQ(state_of(s, link), "removed");
}

TEST(Ticket, ANumberWithoutItsSignatureFindsNoTicket) {
  TestService s(configure);
  store::write_print_mode(s.svc.database(), store::PrintMode::held);
  auto r = s.client().Post("/photo/print", httplib::Params{{"width", "50"}, {"height", "80"}, {"image", PNG_1PX}});
  ASSERT_TRUE(r);
  std::string token = r->get_header_value("X-Ticket-Link").substr(std::string("/photo/ticket?t=").size());
  std::string mac = token.substr(token.find('.') + 1);
  std::string flipped = mac;
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  for (const std::string& t : {std::string("1"), std::string("1."), "2." + mac, "1." + flipped, "1." + mac + "0",
                               "01." + mac, "." + mac}) {
    SCOPED_TRACE(t);
    for (const char* route : {"/photo/ticket?t=", "/photo/ticket/state?t="}) {
      auto a = s.client().Get(route + t);
      ASSERT_TRUE(a);
      EXPECT_EQ(a->status, 404);
    }
  }
  auto missing = s.client().Get("/photo/ticket");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  // Without a secret_key no link is made at all.
  TestService bare([](web::Service& svc) {
    configure(svc);
    svc.settings.secret_key.clear();
  });
  store::write_print_mode(bare.svc.database(), store::PrintMode::held);
  auto unsigned_print =
      bare.client().Post("/photo/print", httplib::Params{{"width", "50"}, {"height", "80"}, {"image", PNG_1PX}});
  ASSERT_TRUE(unsigned_print);
  EXPECT_EQ(unsigned_print->status, 200);
  EXPECT_FALSE(unsigned_print->has_header("X-Ticket-Link"));
  EXPECT_EQ(bare.client().Get("/photo/ticket?t=1." + mac)->status, 404);
}

}  // namespace
