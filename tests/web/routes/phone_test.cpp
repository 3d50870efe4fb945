/*
 * Checks the landing page at /photo/phone, the site icon and the text of an event line. The page
 * tests each start their own TestService and go through its HTTP client, changing the database or
 * the template folder behind the service before they ask for the page. The event line test needs
 * no service and calls the formatter directly with a fixed time.
 */
#include <gtest/gtest.h>

#include "base/common.h"
#include "base/language.h"
#include "shop/language_choice.h"
#include "test_service.h"

using testsupport::TestService;

TEST(LandingPage, RecordsTheVisitAndRendersInTheStoredLanguage) {
  TestService service;
  service.folder.sql("update tab_config set lang=2");
  language::load(service.svc.database());
  auto r = service.client().Get("/photo/phone");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(r->body.find("Servidor de Impresora"), std::string::npos);
  EXPECT_NE(r->body.find("Escanee el código QR"), std::string::npos);
  EXPECT_NE(r->body.find("<svg"), std::string::npos);
  // No PROBE_HOST in the test's settings: the default route's card.
  const std::string address = "http://" + get_host_ip("") + ":" + std::to_string(service.port()) + "/photo/phone";
  EXPECT_NE(r->body.find(address), std::string::npos) << address;
  EXPECT_NE(r->body.find("name=\"viewport\""), std::string::npos);
  // The page's language, a named QR code, and the other print pages.
  EXPECT_NE(r->body.find("<html lang=\"es\">"), std::string::npos);
  EXPECT_NE(r->body.find("<svg role=\"img\" aria-label=\"Código QR de la dirección de esta página http://"),
            std::string::npos);
  EXPECT_NE(r->body.find("href=\"/photo/print_card\">Imprimir una tarjeta<"), std::string::npos);
  EXPECT_NE(r->body.find("href=\"/photo/print_other\">Otros productos<"), std::string::npos);
  // Counted before the second request below, so exactly one visit has been made.
  auto lines = service.events.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "/photo/phone被访问，来源:127.0.0.1");

  // The service keeps running across the switch, so the next request must already render in
  // English.
  language::switch_to(1, nullptr, service.svc.database());
  auto en = service.client().Get("/photo/phone");
  ASSERT_TRUE(en);
  EXPECT_NE(en->body.find("<title>Corvanta</title>"), std::string::npos);
  EXPECT_NE(en->body.find("<html lang=\"en\">"), std::string::npos);
  language::load(service.svc.database());
}

TEST(LandingPage, MissingTemplateIs500) {
  TestService service;
  std::filesystem::remove_all(service.folder.root() / "templates");
  std::filesystem::create_directory(service.folder.root() / "templates");
  // Loading again from the now empty folder leaves the page without its template, although the
  // service started with one.
  service.svc.templates.load(service.folder.root() / "templates");
  auto r = service.client().Get("/photo/phone");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
}

// Browsers ask every page's icon at /favicon.ico.
TEST(LandingPage, TheFaviconIsServed) {
  TestService service;
  auto r = service.client().Get("/favicon.ico");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_TRUE(r->body.starts_with("<svg"));
}

TEST(EventLine, Format) {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. With tm_isdst at -1,
  // mktime works out daylight saving itself, and 14:07:09 stays the local time in whatever zone
  // the test runs.
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  // Three spaces precede the date and two the time, and single digits are padded: 5 becomes 05.
  EXPECT_EQ(format_event_line("/photo/phone被访问，来源:192.168.1.31", when),
            "/photo/phone被访问，来源:192.168.1.31   2024-03-05  14:07:09");
}
