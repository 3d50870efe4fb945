// The database's storage through the real server: old pictures removed
// (rows and held jobs kept, the file smaller), the figures and the warning,
// and a backup taken while prints go on.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "store/backup.h"
#include "temp_folder.h"
#include "test_service.h"

using testsupport::TestService;
namespace fs = std::filesystem;

namespace {

const char* FORM = "application/x-www-form-urlencoded";
// Serves both as the image field the phones post and as the value written straight into rows, so
// the backup test can look a stored picture up by plain equality.
const std::string PICTURE =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";

// The service is declared first because the client and the cookie header are both built from it,
// and members are initialised in order of declaration.
struct Storage : ::testing::Test {
  TestService service;
  httplib::Client http = service.client();
  httplib::Headers logged_in{{"Cookie", service.session_cookie()}};

  nlohmann::json storage() {
    auto r = http.Get("/manage/storage", logged_in);
    EXPECT_TRUE(r);
    return nlohmann::json::parse(r->body);
  }
  // Polls until the removal ends either way, so a failure is returned at once instead of running
  // out the time. The limit is 600 rounds of 50 ms, about 30 seconds plus the requests. After that
  // the current state is returned as it is, and the caller's check of the phase reports it.
  nlohmann::json wait_for_removal() {
    for (int i = 0; i < 600; ++i) {
      auto s = storage();
      if (s["work"]["phase"] == "done" || s["work"]["phase"] == "failed") return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return storage();
  }
  // Counts the write-ahead log with the main file, since committed pages can sit there until a
  // checkpoint moves them. A missing log counts as 0 through the error code, while a missing
  // database file throws.
  std::uintmax_t database_bytes() {
    std::uintmax_t size = fs::file_size(service.folder.database());
    std::error_code ec;
    auto wal = fs::file_size(service.folder.database().string() + "-wal", ec);
    return size + (ec ? 0 : wal);
  }
};

}  // namespace

TEST_F(Storage, OldPrintedPicturesGoRowsAndHeldJobsStayTheFileShrinks) {
  // 40 jobs with a 300 KB picture each: ages 1..40 days, odd ones printed.
  std::string big = PICTURE + std::string(300'000, 'A');
  {
    // The inner block closes this writing connection before the first request reaches the server.
    SQLite::Database db(service.folder.database().string(), SQLite::OPEN_READWRITE);
    SQLite::Statement ins(db,
                          "insert into printer(number,width,height,img,status,create_time,update_time) "
                          "values(?,50,80,?,?,datetime('now',?),null)");
    // The number equals the age in days, so later checks can name jobs by age. Day 21 gets status
    // 21 % 2 = 1 (printed) and the modifier "-21 days"; day 40 gets status 0 (held).
    for (int day = 1; day <= 40; ++day) {
      ins.bind(1, day);
      ins.bind(2, big);
      ins.bind(3, day % 2);
      ins.bind(4, std::to_string(-day) + " days");
      ins.exec();
      // A statement that has run must be reset before it takes new values. The old bindings
      // survive the reset, but all four are replaced in each round.
      ins.reset();
    }
  }
  auto& f = service.folder;
  // A fingerprint of each row without img and img_removed_time, the two columns a removal may
  // change. The inner select fixes the order by id. The coalesce is needed because joining null
  // with || gives null, and group_concat would then leave the whole row out.
  std::string before =
      "select group_concat(id||','||number||','||width||','||height||','||status||','||create_time||','||"
      "coalesce(update_time,''),';') from (select * from printer order by id)";
  SQLite::Database check(f.database().string());
  std::string rows_before = check.execAndGet(before).getString();
  auto size_before = database_bytes();

  // What the page asks before it removes anything: printed (odd) jobs of days 21..39.
  auto count = http.Get("/manage/removable?days=20", logged_in);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->body, R"({"jobs": 10})");
  EXPECT_EQ(check.execAndGet(before).getString(), rows_before);

  // This answer is not taken as the end of the work; the phase is polled before the rows are
  // examined.
  auto r = http.Post("/manage/remove_pictures", logged_in, "days=20", FORM);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"ret": 0, "info": "success"})");
  auto s = wait_for_removal();
  ASSERT_EQ(s["work"]["phase"], "done") << s.dump();
  // Printed (odd) jobs of days 21..39.
  EXPECT_EQ(s["work"]["removed"], 10);

  EXPECT_EQ(check.execAndGet(before).getString(), rows_before);
  EXPECT_EQ(f.sql_int("select count(*) from printer where img='' and img_removed_time is not null"), 10);
  // The opposite check: no emptied picture may belong to a job that is not printed or is younger
  // than 20 days.
  EXPECT_EQ(
      f.sql_int("select count(*) from printer where img='' and (status<>1 or create_time>datetime('now','-20 days'))"),
      0);
  // The 20 even-numbered jobs are held, so their pictures keep their full length even at 40 days
  // old.
  EXPECT_EQ(f.sql_int("select count(*) from printer where status=0 and length(img)=" + std::to_string(big.size())), 20);
  // Each removed picture's pages come back, all but the part of it kept
  // beside its row, which is less than a page.
  auto page_size = static_cast<std::uintmax_t>(f.sql_int("PRAGMA page_size"));
  // With pages of 4,096 bytes, for example, the files must shrink by more than 10 × (300,000 −
  // 4,096) = 2,959,040 bytes, plus ten times the length of PICTURE. Marking rows as removed
  // without giving the pages back would fail here.
  EXPECT_LT(database_bytes(), size_before - 10 * (big.size() - page_size));

  long long removed_id = f.sql_int("select id from printer where img='' limit 1");
  long long held_id = f.sql_int("select id from printer where number=40");
  EXPECT_EQ(http.Get("/manage/image/" + std::to_string(removed_id), logged_in)->status, 404);
  EXPECT_EQ(http.Get("/manage/image/" + std::to_string(held_id), logged_in)->status, 200);
  // Job 21 is the youngest one removed: odd, so printed, and just past the 20 days.
  auto listed = nlohmann::json::parse(http.Get("/manage/jobs?number=21", logged_in)->body);
  EXPECT_EQ(listed["jobs"][0]["removed"], true);
  auto page = http.Get("/manage", logged_in);
  EXPECT_NE(page->body.find("class=\"no-picture\""), std::string::npos);
  // The window's language (Chinese here).
  EXPECT_EQ(service.events.lines().back(), "已删除旧任务的图片，任务数: 10");
  // The rows are still printed and old enough, but a job whose picture has gone is not counted
  // again.
  EXPECT_EQ(http.Get("/manage/removable?days=20", logged_in)->body, R"({"jobs": 0})");
}

TEST_F(Storage, RemovalRefusesBadDaysAndTheGateHolds) {
  // Each text is tried as a form body and as a query, the empty one standing for a request with no
  // days at all. Only an error status is required, not a particular code.
  for (const char* body : {"days=-1", "days=x", ""}) {
    auto r = http.Post("/manage/remove_pictures", logged_in, body, FORM);
    ASSERT_TRUE(r);
    EXPECT_GE(r->status, 400) << body;
    EXPECT_GE(http.Get(std::string("/manage/removable?") + body, logged_in)->status, 400) << body;
  }
  EXPECT_EQ(http.Get("/manage/removable?days=1")->status, 302);
  // These posts go out without the session cookie, and the form value itself is valid, so the
  // redirect can come only from the gate.
  for (const char* path : {"/manage/remove_pictures", "/manage/backup"}) {
    auto r = http.Post(path, "days=0", FORM);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302) << path;
  }
  // The cookie is a valid session here; the foreign Origin alone causes the refusal.
  auto cross = http.Post("/manage/backup",
                         httplib::Headers{{"Cookie", service.session_cookie()}, {"Origin", "http://elsewhere.example"}},
                         "pictures=1", FORM);
  EXPECT_EQ(cross->status, 403);
}

TEST(StorageFigures, FreeSpaceBelowTheSettingWarnsOnceOnThePageAndInTheEvents) {
  // Any real disk has less than this free.
  TestService service([](web::Service& svc) { svc.settings.FREE_SPACE_WARNING_MB = 1LL << 40; });
  httplib::Client http = service.client();
  httplib::Headers h{{"Cookie", service.session_cookie()}};
  // Two reads, because the page must keep showing the warning while the event is written only the
  // first time.
  for (int i = 0; i < 2; ++i) {
    auto s = nlohmann::json::parse(http.Get("/manage/storage", h)->body);
    EXPECT_EQ(s["low_space"], true);
    EXPECT_GT(s["database_bytes"].get<long long>(), 0);
    EXPECT_GT(s["free_bytes"].get<long long>(), 0);
  }
  int warnings = 0;
  // Each matching line adds 1, since the comparison yields a bool. The text searched for is the
  // comparison sign between the two figures, not the words around it.
  for (const auto& line : service.events.lines()) warnings += line.find(" MB < ") != std::string::npos;
  EXPECT_EQ(warnings, 1);

  // A second service with its settings untouched shows the defaults: no warning on a disk with
  // ordinary room, and 0 days to keep pictures, which the last test shows to mean that none are
  // removed.
  TestService roomy;
  auto s = nlohmann::json::parse(
      roomy.client().Get("/manage/storage", httplib::Headers{{"Cookie", roomy.session_cookie()}})->body);
  EXPECT_EQ(s["low_space"], false);
  EXPECT_EQ(s["keep_days"], 0);
}

TEST_F(Storage, BackupWhilePrintsRunRestoresEveryJobAnsweredBeforeIt) {
  service.folder.sql("update tab_mode set mode=0");
  // Guards the list of answers while three threads append to it. It is read without the lock
  // further down, after all of them have been joined.
  std::mutex m;
  std::vector<std::pair<std::chrono::steady_clock::time_point, int>> answered;
  std::atomic<bool> stop{false};
  std::vector<std::thread> phones;
  for (int p = 0; p < 3; ++p) {
    phones.emplace_back([&] {
      // Each phone has its own client, so the prints overlap instead of queueing on one
      // connection.
      auto client = service.client();
      while (!stop) {
        auto r = client.Post("/photo/print", httplib::Params{{"width", "50"}, {"height", "80"}, {"image", PICTURE}});
        if (!r || r->status != 200) continue;
        // Taken before the lock, so that waiting for the other phones cannot make an answer look
        // later than it was. A time before the backup began then proves the job was answered
        // before it.
        auto at = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(m);
        answered.emplace_back(at, std::stoi(r->get_header_value("X-Ticket-Number")));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto began = std::chrono::steady_clock::now();
  auto r = http.Post("/manage/backup", logged_in, "pictures=1", FORM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The phones are stopped and joined before the first ASSERT. A failed ASSERT returns from the
  // test, and destroying a thread that is still joinable ends the whole program.
  stop = true;
  for (auto& t : phones) t.join();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  // Named by its local date and time, so that backups sort and none replaces another.
  EXPECT_TRUE(std::regex_match(r->get_header_value("Content-Disposition"),
                               std::regex(R"(attachment; filename="corvanta-backup-20\d\d-\d\d-\d\d_\d\d-\d\d-\d\d\.db")")))
      << r->get_header_value("Content-Disposition");
  // The copy is gone from the program's folder once sent.
  for (const auto& entry : fs::directory_iterator(service.folder.root() / "db"))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

  testsupport::TempFolder dir{"restore"};
  fs::path file = dir / "backup.db";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. Binary mode keeps the bytes unchanged on Windows.
  std::ofstream(file, std::ios::binary) << r->body;
  EXPECT_EQ(store::restore_refusal(file), std::nullopt);
  fs::path restored = dir / "printer.db";
  store::restore_database(file, restored);
  SQLite::Database db(restored.string());
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  int before = 0;
  for (const auto& [at, number] : answered) {
    // A job answered after the backup began may or may not be in the copy, so nothing is claimed
    // about it.
    if (at >= began) continue;
    ++before;
    SQLite::Statement q(db, "select count(*) from printer where number=? and img=?");
    q.bind(1, number);
    q.bind(2, PICTURE);
    q.executeStep();
    // Exactly one row with this number and picture: the job is neither lost nor doubled.
    EXPECT_EQ(q.getColumn(0).getInt(), 1) << "ticket " << number;
  }
  // Without this the loop could pass having checked nothing.
  EXPECT_GT(before, 0);
  EXPECT_GT(answered.size(), static_cast<size_t>(before));  // prints went on during the backup
}

TEST_F(Storage, BackupWithoutPicturesKeepsEveryRow) {
  service.folder.sql("insert into printer(number,width,height,img) values(5,50,80,'" + PICTURE + "')");
  auto r = http.Post("/manage/backup", logged_in, "", FORM);
  ASSERT_EQ(r->status, 200);
  EXPECT_NE(r->get_header_value("Content-Disposition").find("-no-pictures.db\""), std::string::npos);
  testsupport::TempFolder dir{"nopics"};
  fs::path file = dir / "b.db";
  std::ofstream(file, std::ios::binary) << r->body;
  SQLite::Database db(file.string());
  // The copy marks the picture as removed, in the same way as a removal in the live database does:
  // an empty img with a removal time.
  EXPECT_EQ(
      db.execAndGet("select count(*) from printer where number=5 and img='' and img_removed_time is not null").getInt(),
      1);
}

TEST(StorageRound, RemovesByTheSettingOnlyWhenSet) {
  // Of the three jobs only number 1 is both printed and older than 10 days: number 2 is held and
  // number 3 is 9 days old. With 0 days all three keep their pictures.
  for (int keep_days : {0, 10}) {
    TestService service([&](web::Service& svc) { svc.settings.PICTURE_KEEP_DAYS = keep_days; });
    service.folder.sql(
        "insert into printer(number,width,height,img,status,create_time) values"
        "(1,50,80,'" +
        PICTURE + "',1,datetime('now','-11 days')),(2,50,80,'" + PICTURE +
        "',0,datetime('now','-11 days')),"
        "(3,50,80,'" +
        PICTURE + "',1,datetime('now','-9 days'))");
    service.svc.storage.start_housekeeping(service.svc);
    // With a limit set, the wait ends at the done phase or after 200 × 25 ms = 5 seconds. With 0
    // nothing is expected to happen, so 12 × 25 ms = 300 ms gives an unwanted removal time to show
    // itself.
    for (int i = 0; i < (keep_days ? 200 : 12) && service.svc.storage.state().phase != shop::StorageState::Phase::done;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Housekeeping is stopped and its work waited for before the rows are counted, so the figures
    // cannot change between the two queries.
    service.svc.storage.stop_housekeeping();
    service.svc.storage.wait();
    // This reads the removed job's number, not a count: a list holding only job 1 reads as 1. With
    // no match group_concat gives null, which SQLite reads as the integer 0.
    EXPECT_EQ(service.folder.sql_int("select group_concat(number) from printer where img=''"), keep_days ? 1 : 0)
        << keep_days;
    EXPECT_EQ(service.folder.sql_int("select count(*) from printer where img<>''"), keep_days ? 2 : 3) << keep_days;
  }
}
