// The management page's printer box and today's event lines, through the
// real service: the simulated printer, a private CUPS scheduler, and the
// event log's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/daily_log.h"
#include "tests/support/environment.h"
#include "tests/support/pictures.h"
#include "tests/support/private_cups.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_service.h"
#include "web/http/files.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Any failed request becomes a JSON null, whose members compare unequal to the expected values, so
// a refused page shows up as a failed expectation.
nlohmann::json admin_json(TestService& s, const char* path) {
  auto r = s.client().Get(path, httplib::Headers{{"Cookie", s.session_cookie()}});
  if (!r || r->status != 200) return nullptr;
  return nlohmann::json::parse(r->body);
}

std::string picture_url() {
  // A small opaque picture made on the spot, so that the print posts need no data file.
  return data_url(png_bytes(make_picture(30, 20, [](int, int) { return Rgba{10, 80, 200, 255}; })));
}

httplib::Result post_print(TestService& s) {
  return s.client().Post("/photo/print", httplib::Params{{"width", "70"}, {"height", "150"}, {"image", picture_url()}});
}

// Picks the simulated backend and the step at which it fails; an empty fail_at means that printing
// succeeds. Output stays inside the service's own root.
void simulated(web::Service& svc, const std::string& fail_at) {
  auto& p = svc.settings.printer;
  p.backend = PrinterBackend::simulated;
  p.name = "Test printer";
  p.output = (svc.root / "photo" / "printed").string();
  p.fail_at = fail_at;
}

TEST(PrinterBox, APrintThePrinterFailedShowsWithItsReason) {
  TestService s([](web::Service& svc) { simulated(svc, "end_doc"); });
  // A held job first: holding prints nothing.
  s.folder.sql("update tab_mode set mode=0");
  // Succeeds although the printer is set to fail, because a held job never reaches it. This job is
  // also the one released further down.
  ASSERT_EQ(post_print(s)->status, 200);
  s.folder.sql("update tab_mode set mode=1");

  auto before = admin_json(s, "/manage/printer");
  EXPECT_EQ(before["name"], "Test printer");
  // The simulated printer reports itself stopped as soon as a failure is set, but failure stays
  // null until a print has really been tried.
  EXPECT_EQ(before["state"], "stopped");
  EXPECT_TRUE(before["failure"].is_null());

  auto r = post_print(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  auto after = admin_json(s, "/manage/printer");
  ASSERT_TRUE(after["failure"].is_object()) << after.dump();
  std::string reason = after["failure"]["reason"];
  EXPECT_NE(reason.find("simulated failure at end_doc"), std::string::npos) << reason;
  // The reason joins two sources, the error of the print and the state the printer reports, so
  // both parts are looked for.
  EXPECT_NE(reason.find("fails-at-end_doc"), std::string::npos) << "the printer's state joins the reason: " << reason;
  // 19 characters is the length of a stamp like 2024-03-05 10:00:00.
  EXPECT_EQ(std::string(after["failure"]["time"]).size(), 19u);

  // A held job released from the page fails the same way.
  long long id = s.folder.sql_int("select id from printer");
  auto confirm = s.client().Post("/photo/confirm", httplib::Headers{{"Cookie", s.session_cookie()}},
                                 httplib::Params{{"print_id", std::to_string(id)}});
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->status, 500);
  EXPECT_EQ(confirm->get_header_value("X-Print-Failure"), "printer");
  // A failed release must leave the job held and present, so that it can be tried again.
  EXPECT_EQ(s.folder.sql_int("select count(*) from printer where status=1"), 0);
  EXPECT_EQ(s.folder.sql_int("select count(*) from printer"), 1);
}

TEST(PrinterBox, OnlyForTheAdministrator) {
  TestService s([](web::Service& svc) { simulated(svc, ""); });
  for (const char* path : {"/manage/printer", "/manage/events"}) {
    auto r = s.client().Get(path);
    ASSERT_TRUE(r);
    // Besides the status, the body is searched for the printer's name, so a refusal that still
    // leaked the details would be caught.
    EXPECT_NE(r->status, 200) << path;
    EXPECT_EQ(r->body.find("Test printer"), std::string::npos);
  }
  EXPECT_EQ(admin_json(s, "/manage/printer")["state"], "idle");
}

TEST(EventLog, EveryEventLineGoesToTheDaysFileAndThePageShowsToday) {
  TestService s([](web::Service& svc) {
    simulated(svc, "");
    svc.daily_log.open(svc.root / "db" / LOGS_FOLDER, 90);
  });
  s.folder.sql("update tab_mode set mode=1");
  ASSERT_TRUE(s.client().Get("/photo/phone"));
  ASSERT_TRUE(post_print(s));

  // One line for the visit and one for the print. The same two must appear in the window's events,
  // the day's file and the page.
  auto lines = s.events.lines();
  ASSERT_EQ(lines.size(), 2u);
  std::time_t now = std::time(nullptr);
  std::string file = web::read_file(s.svc.daily_log.file_of(now));
  // As the window shows them: the text, three blanks, the stamp.
  auto shown = admin_json(s, "/manage/events")["lines"];
  ASSERT_EQ(shown.size(), 2u) << file;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = shown[i];
    // rfind with position 0 can match at the start alone, which makes it a prefix test. The stamp
    // behind the blanks varies, so it is not compared, but the complete line must stand in the
    // file.
    EXPECT_EQ(line.rfind(lines[i] + "   ", 0), 0u) << line;
    EXPECT_NE(file.find(line + "\n"), std::string::npos);
  }
  EXPECT_NE(std::string(shown[0]).find("/photo/phone被访问，来源:127.0.0.1"), std::string::npos);
}

// The default printer through a CUPS scheduler of the test's own.
class CupsPrinterBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from here, before the scheduler exists or the environment is touched;
    // TearDown still runs afterwards.
    if (auto why = PrivateCups::unavailable()) GTEST_SKIP() << *why;
    // CUPS lets PRINTER and LPDEST override the server's default queue, so values from the
    // developer's shell would hide the queue made below.
    testsupport::unset_env("PRINTER");
    testsupport::unset_env("LPDEST");
    cups.emplace(folder);
    saved = std::getenv("CUPS_SERVER") ? std::getenv("CUPS_SERVER") : "";
    // The CUPS library reads CUPS_SERVER to find its scheduler. The old value has to be saved
    // first, and the queue is added once the scheduler runs.
    testsupport::set_env("CUPS_SERVER", cups->server());
    cups->add_queue("PHOTO", fs::path(SOURCE_DIR) / "tests" / "data" / "test-photo.ppd");
    cups->set_default("PHOTO");
  }
  void TearDown() override {
    // After a skipped SetUp there is no scheduler and nothing was saved, so the variable must be
    // left alone.
    if (cups) testsupport::set_env("CUPS_SERVER", saved);
    cups.reset();
  }
  // Declared before cups, which is built on this folder, so that the folder is destroyed after it.
  TempFolder folder{"corvanta-cups-state"};
  std::optional<PrivateCups> cups;
  std::string saved;
};

TEST_F(CupsPrinterBox, AStoppedQueueShowsAsStoppedWithItsReason) {
  TestService s([](web::Service& svc) { svc.settings.printer.backend = PrinterBackend::system; });
  auto idle = admin_json(s, "/manage/printer");
  EXPECT_EQ(idle["name"], "PHOTO");
  EXPECT_EQ(idle["state"], "idle");
  EXPECT_EQ(idle["reasons"], nlohmann::json::array());
  EXPECT_EQ(idle["accepting"], true);

  // Stopping a queue halts its printing but does not refuse new jobs; accepting is a separate
  // state, changed by reject_jobs below.
  cups->stop_queue("PHOTO", "out of paper");
  auto stopped = admin_json(s, "/manage/printer");
  EXPECT_EQ(stopped["state"], "stopped");
  EXPECT_EQ(stopped["reasons"], nlohmann::json::array({"paused"}));
  EXPECT_EQ(stopped["message"], "out of paper");

  // A queue that takes no jobs fails the print: the spooler's words and the
  // queue's state are both kept with the failure.
  cups->reject_jobs("PHOTO", "out of paper");
  s.folder.sql("update tab_mode set mode=1");
  auto r = post_print(s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->get_header_value("X-Print-Failure"), "printer");
  // The refused print must leave no job behind, while its reason remains readable through the
  // printer box.
  EXPECT_EQ(s.folder.sql_int("select count(*) from printer"), 0);
  auto failed = admin_json(s, "/manage/printer");
  EXPECT_EQ(failed["accepting"], false);
  std::string reason = failed["failure"]["reason"];
  EXPECT_NE(reason.find("cannot create a print job"), std::string::npos) << reason;
  // The queue's reason and its message are joined by a semicolon, behind the spooler's own error.
  EXPECT_NE(reason.find("paused; out of paper"), std::string::npos) << reason;
}

}  // namespace
