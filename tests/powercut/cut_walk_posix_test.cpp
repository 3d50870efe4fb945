// Power cuts at many points of a shop's day, and of the update's swap. The
// real program runs once on a power-cut folder through a workload (a
// previous release's database brought up to date, prints in both modes, a
// confirmation, a password and a mode change, picture removal with its
// compaction, a backup, a restore; or upgrade.sh), and the disk records
// every change. Then, for each cut point, the disk as a power
// cut there would leave it is written to a folder of its own, the program
// is started on it, and what it promised before the cut is checked:
// - it starts, and a new print gets a number no job has;
// - the database passes PRAGMA integrity_check;
// - every job answered before the cut is there with its number and picture
//   (or its picture marked removed), every confirmation answered stays;
// - the administrator's password and the print mode are the last answered
//   (or the one being set at the cut);
// - photo/upload_img.png is a whole PNG or absent;
// - a restore is done or not: the database is the restored one, with the
//   replaced one kept whole beside it, or the old one.
// Cut points: before and after every fsync and rename, and random ones
// between; each cut drops what is not on disk, or keeps a random part of it
// (power_cut_disk.h). POWERCUT_POINTS sets how many (default 300);
// tests/powercut/long_run.sh runs thousands. POWERCUT_KEEP=FOLDER keeps the
// folder of each failed cut there; POWERCUT_AT=N checks only the cuts after
// N operations.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "pictures.h"
#include "png_reading.h"
#include "power_cut_fs.h"
#include "program_folder.h"
#include "program_process.h"
#include "update/upgrade_complete.h"
#include "update/upgrade_script.h"
#include "store/database.h"
#include "store/passwords.h"
#include "temp_folder.h"
#include "web/http/files.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const char* FORM = "application/x-www-form-urlencoded";
constexpr const char* OLD_PASSWORD = "old pass";
constexpr const char* NEW_PASSWORD = "new pass";
constexpr const char* SETTINGS =
    "[printer]\n"
    "backend = \"simulated\"\n"
    "output = \"photo/printed\"\n";

std::string picture(int seed) {
  auto p = make_picture(120 + seed, 90, [seed](int x, int y) {
    return Rgba{uint8_t(x * 3 + seed * 40), uint8_t(y * 5 ^ seed), uint8_t(x ^ y), 255};
  });
  return data_url(png_bytes(p));
}

// What the program has promised at a point of the workload.
struct Promised {
  std::map<int, std::string> jobs;  // number -> picture, answered with success
  std::set<int> confirmed;          // numbers
  std::set<std::string> passwords;  // one, or two while a change is under way
  std::set<int> modes;              // likewise
  bool pictures_may_be_removed = false;
  enum { no_restore, restoring, restored } restore = no_restore;
  std::map<int, std::string> restored_jobs;  // the backup's jobs
};

struct Mark {
  size_t at;  // operations of the record before the promise
  Promised promised;
};

// The program folder on the power-cut folder, as the previous release left
// it: its database with a held job, no secret key yet. The database is made
// in `work` and copied in (power_cut_fs.h).
void previous_release(const fs::path& dir, const fs::path& work, const std::string& old_job) {
  for (const char* folder : {"db", "photo/net_img", "photo/ico_img", "plt"}) fs::create_directories(dir / folder);
  fs::copy_file(fs::path(SOURCE_DIR) / "db" / "schema.sql", dir / "db" / "schema.sql");
  fs::create_symlink(fs::path(SOURCE_DIR) / "templates", dir / "templates");
  fs::create_symlink(fs::path(SOURCE_DIR) / "static", dir / "static");
  std::ofstream(dir / "settings.toml") << SETTINGS;
  {
    SQLite::Database db((work / "printer.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(web::read_file(fs::path(SOURCE_DIR) / "tests" / "data" / "schema_1.6.sql"));
    SQLite::Statement q(db, "insert into users(name,pwd,update_time) values('admin',?,datetime('now'))");
    q.bind(1, store::hash_password(OLD_PASSWORD));
    q.exec();
    SQLite::Statement job(db, "insert into printer(number,width,height,img) values(1,70,150,?)");
    job.bind(1, old_job);
    job.exec();
    db.exec("update tab_mode set mode=0; update number set num=1;");
  }
  fs::copy_file(work / "printer.db", dir / "db" / "printer.db");
}

// The headless service in `dir` on `port`, its output in `log`.
ChildProcess start_logged(const fs::path& dir, int port, const fs::path& log) {
  std::string runtime = (dir / "run").string(), port_text = std::to_string(port);
  fs::create_directories(runtime);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execl(PROGRAM.c_str(), PROGRAM.c_str(), "--headless", "--port", port_text.c_str(), (char*)nullptr);
    _exit(127);
  }
  return pid;
}

// Starts the service in `dir` on a free port: "" once it answers, else why
// not. One start at a time in this process; another program of the machine
// may still take the port first (the service then runs without listening),
// and another port is tried.
std::string start(const fs::path& dir, int& port, ChildProcess& service) {
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  const fs::path log = dir / "run" / "powercut-test.log";
  auto output = [&] {
    std::error_code missing;
    return fs::exists(log, missing) ? web::read_file(log) : std::string();
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = free_port();
    // Not the log of an earlier start (the folder may come from a cut).
    fs::remove(log);
    service = start_logged(dir, port, log);
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 200000);
    bool taken = false;
    for (int i = 0; i < 1200 && !taken; ++i) {
      if (waitpid(service, nullptr, WNOHANG) == service) return "the program does not start: " + output();
      taken = output().find("cannot be bound") != std::string::npos;
      // Another program on the port answers too: ours says it could not bind.
      if (!taken && c.Get("/progress")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        taken = output().find("cannot be bound") != std::string::npos;
        if (!taken) return "";
      }
      if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    end_service_now(service);
    if (!taken) return "the program does not answer: " + output();
  }
  return "no free port for the program";
}

std::string session_of(httplib::Client& c, const std::string& password) {
  std::string form = "name=admin&password=" + password;
  std::replace(form.begin(), form.end(), ' ', '+');
  auto in = c.Post("/login", form, FORM);
  if (!in || in->status != 302) return "";
  std::string set = in->get_header_value("Set-Cookie");
  return set.substr(0, set.find(';'));
}

// Runs the workload on `dir` (the mount), marking each promise.
class Workload {
 public:
  Workload(PowerCutFolder& folder, const fs::path& outside) : folder_(folder), outside_(outside) {}

  // Fatal failures end it early; marks() then holds the marks made so far.
  void run(Promised p) {
    const fs::path dir = folder_.path();
    int port = 0;
    ChildProcess service;
    auto why = start(dir, port, service);
    ASSERT_EQ(why, "");
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_read_timeout(30, 0);
    httplib::Headers session{{"Cookie", session_of(*c, OLD_PASSWORD)}};

    auto print = [&](int seed) {
      std::string img = picture(seed);
      auto r = c->Post("/photo/print", httplib::Params{{"width", "50"}, {"height", "80"}, {"image", img}});
      ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
      p.jobs[std::stoi(r->get_header_value("X-Ticket-Number"))] = img;
      mark(p);
    };
    auto set_mode = [&](int mode) {
      p.modes.insert(mode);
      mark(p);
      auto r = c->Post("/manage/change_mode", session, "mode=" + std::to_string(mode), FORM);
      ASSERT_TRUE(r && r->status == 200);
      p.modes = {mode};
      mark(p);
    };

    print(1);  // held: the old database keeps mode 0
    int held = std::prev(p.jobs.end())->first;
    set_mode(1);
    print(2);
    print(3);
    // The held job is the first the program stored: id 2, after the old one.
    auto confirm = c->Post("/photo/confirm", session, "print_id=2", FORM);
    ASSERT_TRUE(confirm && confirm->status == 200);
    p.confirmed.insert(held);
    mark(p);

    p.passwords.insert(NEW_PASSWORD);
    mark(p);
    auto pwd = c->Post("/change_pwd", session,
                      std::string("name=admin&old_pwd=old+pass&new_pwd=new+pass"), FORM);
    ASSERT_TRUE(pwd && pwd->status == 200 && pwd->body.find("success") != std::string::npos);
    p.passwords = {NEW_PASSWORD};
    mark(p);
    session = {{"Cookie", session_of(*c, NEW_PASSWORD)}};

    set_mode(0);
    print(4);

    // Pictures of printed jobs: the first removal compacts the whole file.
    p.pictures_may_be_removed = true;
    mark(p);
    auto removal = c->Post("/manage/remove_pictures", session, "days=0", FORM);
    ASSERT_TRUE(removal && removal->status == 200);
    for (int i = 0; i < 300; ++i) {
      auto s = c->Get("/manage/storage", session);
      if (s && s->body.find("\"phase\":\"done\"") != std::string::npos) break;
      ASSERT_TRUE(s && s->body.find("\"failed\"") == std::string::npos) << (s ? s->body : "");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    auto backup = c->Post("/manage/backup", session, "pictures=1", FORM);
    EXPECT_TRUE(backup && backup->status == 200);
    if (backup) std::ofstream(outside_ / "backup.db", std::ios::binary) << backup->body;
    Promised in_backup = p;
    print(5);  // not in the backup

    stop_service(service);
    mark(p);

    p.restore = Promised::restoring;
    p.restored_jobs = in_backup.jobs;
    mark(p);
    auto restore = run_program(dir, "--restore '" + (outside_ / "backup.db").string() + "'");
    EXPECT_EQ(restore.status, 0) << restore.out;
    p = in_backup;
    p.restore = Promised::restored;
    mark(p);

    why = start(dir, port, service);
    ASSERT_EQ(why, "");
    c = std::make_unique<httplib::Client>("127.0.0.1", port);
    print(6);
    stop_service(service);
    mark(p);
  }
  const std::vector<Mark>& marks() const { return marks_; }

 private:
  void mark(const Promised& p) { marks_.push_back({folder_.recorded(), p}); }

  PowerCutFolder& folder_;
  fs::path outside_;
  std::vector<Mark> marks_;
};

std::string sql_text(SQLite::Database& db, const std::string& query) {
  return db.execAndGet(query).getString();
}

// The jobs of a database file: number -> picture ("" when removed).
std::map<int, std::pair<std::string, bool>> jobs_of(const fs::path& database, std::set<int>* confirmed) {
  SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
  bool marks = db.execAndGet("select count(*) from pragma_table_info('printer') where name='img_removed_time'")
                   .getInt() != 0;
  SQLite::Statement q(db, std::string("select number,img,status,") +
                              (marks ? "img_removed_time is not null" : "0") + " from printer");
  std::map<int, std::pair<std::string, bool>> out;
  while (q.executeStep()) {
    out[q.getColumn(0).getInt()] = {q.getColumn(1).getString(), q.getColumn(3).getInt() != 0};
    if (confirmed && q.getColumn(2).getInt() == 1) confirmed->insert(q.getColumn(0).getInt());
  }
  return out;
}

// What is wrong with the folder after a cut, or "" when nothing is.
std::string check_after_cut(const fs::path& dir, const Promised& p) {
  int port = 0;
  ChildProcess service;
  if (auto why = start(dir, port, service); !why.empty()) return why;
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  std::string problems;
  auto r = c.Post("/photo/print", httplib::Params{{"width", "50"}, {"height", "80"}, {"image", picture(9)}});
  if (!r || r->status != 200) problems += "a print after the restart fails; ";
  int number = r ? std::atoi(r->get_header_value("X-Ticket-Number").c_str()) : 0;
  bool logged_in = false;
  for (const auto& pwd : p.passwords) logged_in |= !session_of(c, pwd).empty();
  if (!logged_in) problems += "the administrator's password is neither of those answered; ";
  stop_service(service);

  const fs::path database = dir / "db" / "printer.db";
  try {
    SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
    std::string check = sql_text(db, "PRAGMA integrity_check");
    if (check != "ok") return problems + "integrity check: " + check;
    if (db.execAndGet("select count(*) from (select number from printer group by number having count(*)>1)")
            .getInt())
      problems += "a number was given twice; ";
    if (number != db.execAndGet("select max(number) from printer").getInt())
      problems += "the print after the restart did not get the highest number; ";
    int mode = db.execAndGet("select mode from tab_mode").getInt();
    if (!p.modes.count(mode)) problems += "the print mode is " + std::to_string(mode) + "; ";
  } catch (const std::exception& e) {
    return problems + "the database cannot be read: " + e.what();
  }

  // The jobs promised: those of the backup once restored; while restoring,
  // either set, the replaced file then kept whole beside it.
  std::set<int> confirmed;
  auto jobs = jobs_of(database, &confirmed);
  auto expected = p.jobs;
  // The last job answered before the restore is not in the backup: its
  // number then holds another picture, or none.
  auto last = std::prev(p.jobs.end());
  if (p.restore == Promised::restoring && (!jobs.count(last->first) || jobs[last->first].first != last->second)) {
    expected = p.restored_jobs;
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir / "db")) {
      if (e.path().filename().string().rfind("printer.db.replaced-", 0) != 0) continue;
      SQLite::Database old(e.path().string(), SQLite::OPEN_READONLY);
      kept = sql_text(old, "PRAGMA integrity_check") == "ok" && jobs_of(e.path(), nullptr).size() == p.jobs.size();
    }
    if (!kept) problems += "restored, but the replaced database is not kept whole; ";
  }
  for (const auto& [n, img] : expected) {
    auto j = jobs.find(n);
    if (j == jobs.end())
      problems += "job " + std::to_string(n) + " is lost; ";
    else if (j->second.first != img && !(p.pictures_may_be_removed && j->second.second && j->second.first.empty()))
      problems += "job " + std::to_string(n) + " has another picture; ";
  }
  for (int n : p.confirmed)
    if (!confirmed.count(n)) problems += "the confirmation of job " + std::to_string(n) + " is lost; ";

  fs::path upload = dir / "photo" / "upload_img.png";
  if (fs::exists(upload)) {
    try {
      decode_png(web::read_file(upload));
    } catch (const std::exception& e) {
      problems += std::string("photo/upload_img.png is torn: ") + e.what() + "; ";
    }
  }
  return problems;
}

size_t points_wanted() {
  const char* v = std::getenv("POWERCUT_POINTS");
  return v ? std::strtoul(v, nullptr, 10) : 300;
}

struct CutPoint {
  size_t at;
  CutKind kind;
  unsigned seed;
};

// Before and after each fsync and rename, and random points between; spread
// evenly over the run when there are more than `wanted`.
std::vector<CutPoint> cut_points(const std::vector<DiskOp>& record, size_t wanted) {
  // POWERCUT_AT=N: only the cuts after N operations, to look at one again.
  if (const char* at = std::getenv("POWERCUT_AT")) {
    size_t n = std::strtoul(at, nullptr, 10);
    return {{n, CutKind::drop_unsynced, 0}, {n, CutKind::random_subset, 1}, {n, CutKind::random_subset, 2}};
  }
  std::set<size_t> at{0, record.size()};
  for (size_t i = 0; i < record.size(); ++i)
    if (record[i].kind == DiskOp::sync || record[i].kind == DiskOp::rename) at.insert({i, i + 1});
  std::vector<size_t> chosen(at.begin(), at.end());
  if (chosen.size() > wanted * 2 / 3) {
    std::vector<size_t> spread;
    for (size_t i = 0; i < wanted * 2 / 3; ++i) spread.push_back(chosen[i * chosen.size() / (wanted * 2 / 3)]);
    chosen = spread;
  }
  std::mt19937_64 random(29);
  while (chosen.size() < wanted) chosen.push_back(random() % (record.size() + 1));
  // A cut that drops what is not on disk leaves the same folder every time
  // at one point: each such point once.
  std::vector<CutPoint> points;
  std::set<size_t> dropped_at;
  for (size_t i = 0; i < chosen.size(); ++i) {
    CutKind kind = i % 2 ? CutKind::random_subset : CutKind::drop_unsynced;
    if (kind == CutKind::random_subset || dropped_at.insert(chosen[i]).second)
      points.push_back({chosen[i], kind, static_cast<unsigned>(i)});
  }
  return points;
}

// Cuts the power at many points of `record`, applied to `before`, and checks
// each folder left (`installation` picks the program's folder in it) against
// the promise of the last mark before the cut, then with `after_start` when
// given. Returns the failures.
std::vector<std::string> walk_cut_points(const PowerCutDisk& before, const std::vector<DiskOp>& record,
                                         const std::vector<Mark>& marks, const Promised& start,
                                         const std::function<std::string(const fs::path&, fs::path&)>& installation,
                                         const std::function<std::string(const fs::path&)>& after_start = {}) {
  auto points = cut_points(record, points_wanted());
  if (const char* keep = std::getenv("POWERCUT_KEEP")) {
    // The record, an operation a line, beside the failed cuts' folders.
    const char* kinds[] = {"make", "unlink", "rename", "write", "resize", "sync", "chmod"};
    std::ofstream out(fs::path(keep) / "record.txt");
    for (size_t i = 0; i < record.size(); ++i)
      out << i << " " << kinds[record[i].kind] << " node " << record[i].node << " " << record[i].name << " "
          << record[i].other_name << " at " << record[i].offset << " bytes " << record[i].bytes.size() << "\n";
  }
  auto t0 = std::chrono::steady_clock::now();
  std::mutex m;
  std::vector<std::string> failures;
  std::atomic<size_t> next{0};
  auto walk = [&] {
    for (size_t i; (i = next++) < points.size();) {
      const CutPoint& cp = points[i];
      auto mk = std::upper_bound(marks.begin(), marks.end(), cp.at, [](size_t at, const Mark& k) { return at < k.at; });
      Promised p = mk == marks.begin() ? start : std::prev(mk)->promised;
      TempFolder dir("powercut-after");
      std::mt19937_64 random(cp.seed);
      before.replay(record, cp.at).cut(cp.kind, random).write_out(dir.path());
      fs::path folder;
      std::string problem = installation(dir.path(), folder);
      if (problem.empty()) problem = check_after_cut(folder, p);
      if (problem.empty() && after_start) problem = after_start(folder);
      if (!problem.empty()) {
        std::lock_guard lock(m);
        // POWERCUT_KEEP=FOLDER keeps what each failed cut left, for a look.
        if (const char* keep = std::getenv("POWERCUT_KEEP"))
          fs::copy(dir.path(), fs::path(keep) / std::to_string(cp.at), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        failures.push_back("cut after " + std::to_string(cp.at) + " of " + std::to_string(record.size()) +
                           " operations (" + (cp.kind == CutKind::drop_unsynced ? "unsynced dropped" : "random part kept") +
                           "): " + problem);
      }
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) workers.emplace_back(walk);
  for (auto& w : workers) w.join();
  auto t1 = std::chrono::steady_clock::now();
  size_t syncs = std::count_if(record.begin(), record.end(), [](const DiskOp& o) { return o.kind == DiskOp::sync; });
  size_t renames =
      std::count_if(record.begin(), record.end(), [](const DiskOp& o) { return o.kind == DiskOp::rename; });
  std::cout << "record: " << record.size() << " operations (" << syncs << " fsyncs, " << renames << " renames); "
            << points.size() << " cut points checked in " << std::chrono::duration<double>(t1 - t0).count() << " s; "
            << failures.size() << " failed\n";
  return failures;
}

void report(const std::vector<std::string>& failures) {
  for (size_t i = 0; i < failures.size() && i < 40; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " cut points failed";
}

// The shop's database before an update, made at `file` (outside the mount):
// two jobs; what a start after the swap must find.
Promised shop_database(const fs::path& file) {
  Promised start;
  start.jobs = {{1, picture(1)}, {2, picture(2)}};
  start.passwords = {ADMIN_PASSWORD};
  start.modes = {0};
  store::create_database(file, web::read_file(fs::path(SOURCE_DIR) / "db" / "schema.sql"), ADMIN_PASSWORD);
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("update tab_mode set mode=0; update number set num=2;");
  for (const auto& [n, img] : start.jobs) {
    SQLite::Statement q(db, "insert into printer(number,width,height,img) values(?,50,80,?)");
    q.bind(1, n);
    q.bind(2, img);
    q.exec();
  }
  return start;
}

}  // namespace

TEST(PowerCut, EveryCutPointOfAShopsDayKeepsWhatWasAnswered) {
  if (auto why = PowerCutFolder::unavailable()) GTEST_SKIP() << *why;
  TempFolder mount("powercut-mount"), outside("powercut-outside");
  PowerCutFolder folder(mount.path());

  Promised start;
  start.jobs[1] = picture(0);
  start.passwords = {OLD_PASSWORD};
  start.modes = {0};
  previous_release(mount.path(), outside.path(), start.jobs[1]);
  PowerCutDisk before;
  folder.with_disk([&](PowerCutDisk& d) {
    d.sync_everything();
    before = d;
  });
  auto t0 = std::chrono::steady_clock::now();
  Workload workload(folder, outside.path());
  workload.run(start);
  if (HasFatalFailure()) return;
  std::cout << "workload: " << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
  std::vector<DiskOp> record;
  folder.with_disk([&](PowerCutDisk& d) { record = d.record(); });
  report(walk_cut_points(before, record, workload.marks(), start, [](const fs::path& dir, fs::path& program) {
    program = dir;
    return std::string();
  }));
}

// The update's swap (upgrade.sh): the old installation and the unpacked new
// version side by side, the script run to its end. After any cut, PrinterProgram
// is a whole installation with the shop's data; the old one may wait in
// PreviousProgram only while PrinterProgram is the new one.
TEST(PowerCut, TheUpdatesSwapLeavesAWholeInstallation) {
  if (auto why = PowerCutFolder::unavailable()) GTEST_SKIP() << *why;
  TempFolder mount("powercut-mount"), outside("powercut-outside");
  PowerCutFolder folder(mount.path());
  const fs::path old_program = mount / update::NEW_PROGRAM_FOLDER, unpacked = mount / update::UNPACK_FOLDER;

  Promised start = shop_database(outside / "printer.db");
  for (const fs::path& dir : {old_program, unpacked}) {
    for (const char* f : {"db", "photo/net_img", "photo/ico_img", "plt"}) fs::create_directories(dir / f);
    fs::copy_file(fs::path(SOURCE_DIR) / "db" / "schema.sql", dir / "db" / "schema.sql");
    fs::create_symlink(fs::path(SOURCE_DIR) / "templates", dir / "templates");
    fs::create_symlink(fs::path(SOURCE_DIR) / "static", dir / "static");
  }
  fs::copy_file(outside / "printer.db", old_program / "db" / "printer.db");
  std::ofstream(old_program / "settings.toml") << SETTINGS;
  std::ofstream(old_program / "db" / "secret_key") << std::string(64, 'a') << "\n";
  std::ofstream(unpacked / update::POSIX_PROGRAM) << "#!/bin/sh\nexit 0\n";
  fs::permissions(unpacked / update::POSIX_PROGRAM, fs::perms::owner_all);
  PowerCutDisk before;
  folder.with_disk([&](PowerCutDisk& d) {
    d.sync_everything();
    before = d;
  });

  // sync(1) reaches a FUSE folder as nothing: the script's sync stands in
  // for it through the control file.
  std::ofstream(outside / "sync") << "#!/bin/sh\nprintf syncfs > '" << (mount / ".powercut").string() << "'\n";
  fs::permissions(outside / "sync", fs::perms::owner_all);
  auto script = update::write_upgrade_script(update::update_paths(old_program));
  int status = std::system(("cd '" + old_program.string() + "' && PATH='" + outside.string() + "':$PATH sh '" +
                            script.string() + "'")
                               .c_str());
  ASSERT_EQ(status, 0);
  // The new program it started (a stand-in that ends at once) has gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(fs::exists(old_program / "settings.toml"));
  ASSERT_FALSE(fs::exists(unpacked));
  std::vector<DiskOp> record;
  folder.with_disk([&](PowerCutDisk& d) { record = d.record(); });
  report(walk_cut_points(before, record, {}, start, [](const fs::path& dir, fs::path& program) {
    program = dir / update::NEW_PROGRAM_FOLDER;
    // Between the script's two renames no folder has the name: the old
    // installation then waits whole in PreviousProgram, the new one in
    // PrintTest; renaming either by hand gives the shop its program back.
    if (!fs::exists(program) && fs::exists(dir / update::UNPACK_FOLDER / "db" / "printer.db"))
      program = dir / update::PREVIOUS_PROGRAM_FOLDER;
    if (!fs::exists(program / "db" / "printer.db")) return std::string("no installation with the shop's database");
    if (!fs::exists(program / "settings.toml")) return std::string("PrinterProgram has no settings.toml");
    return std::string();
  }));
}

// The Windows swap: upgrade.bat run by wine's cmd on the power-cut folder,
// then the new program's start, which first moves the shop's data out of
// the previous version's folder (upgrade_complete.h). A cut that keeps a
// random part of what was not flushed keeps the folder changes as a prefix,
// in their order, as NTFS's journal does, and any part of the file data.
// After any cut, a start finds the shop's data whole under PrinterProgram;
// between the script's two renames it waits whole in PreviousProgram, the
// new version in PrintTest. (The previous script copied the data and then
// removed the old folder: 75 of its 207 cut points lose or tear it.)
TEST(PowerCut, TheWindowsSwapUnderWineLeavesTheShopsData) {
  if (auto why = PowerCutFolder::unavailable()) GTEST_SKIP() << *why;
  if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "wine is not installed";
  TempFolder mount("powercut-mount"), outside("powercut-outside"), prefix("powercut-wine");
  const std::string wine = "WINEPREFIX='" + prefix.string() + "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  // The prefix made before anything is recorded.
  ASSERT_EQ(std::system((wine + "wine cmd /c exit >/dev/null 2>&1").c_str()), 0);
  PowerCutFolder folder(mount.path());
  const fs::path old_program = mount / update::NEW_PROGRAM_FOLDER, unpacked = mount / update::UNPACK_FOLDER;

  Promised start = shop_database(outside / "printer.db");
  store::create_database(outside / "fresh.db", web::read_file(fs::path(SOURCE_DIR) / "db" / "schema.sql"),
                         ADMIN_PASSWORD);
  // Copies, not links: cmd's rd follows a link into what it names.
  for (const fs::path& dir : {old_program, unpacked}) {
    for (const char* f : {"db", "photo/net_img", "photo/ico_img", "plt"}) fs::create_directories(dir / f);
    fs::copy_file(fs::path(SOURCE_DIR) / "db" / "schema.sql", dir / "db" / "schema.sql");
    for (const char* f : {"templates", "static"}) fs::copy(fs::path(SOURCE_DIR) / f, dir / f, fs::copy_options::recursive);
    std::ofstream(dir / update::WINDOWS_PROGRAM) << "MZ";
  }
  fs::copy_file(outside / "printer.db", old_program / "db" / "printer.db");
  fs::copy_file(outside / "fresh.db", unpacked / "db" / "printer.db");
  std::ofstream(old_program / "settings.toml") << SETTINGS;
  std::ofstream(old_program / "db" / "secret_key") << std::string(64, 'a') << "\n";
  const std::string photo = std::string(20000, 'p');
  std::ofstream(old_program / "photo" / "net_img" / "1.png") << photo;
  std::ofstream(old_program / update::UPGRADE_MARKER);
  std::ofstream(mount / "upgrade.bat") << update::upgrade_bat();
  PowerCutDisk before;
  folder.with_disk([&](PowerCutDisk& d) {
    d.sync_everything();
    before = d;
  });

  // Started in the top folder by its bare name, as the program starts it.
  // The Corvanta.exe it starts is no program: start fails, the script goes on.
  int status = std::system(("cd '" + mount.string() + "' && " + wine + "wine cmd /d /c upgrade.bat >/dev/null 2>&1; " +
                            wine + "wineserver -w")
                               .c_str());
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(fs::exists(unpacked));
  // What the new program does first at start, here in this process: its
  // database must not be opened from here (power_cut_fs.h). The starts after
  // the cuts are the real program's.
  update::complete_upgrade(old_program);
  ASSERT_FALSE(fs::exists(mount / update::PREVIOUS_PROGRAM_FOLDER));
  std::vector<DiskOp> record;
  folder.with_disk([&](PowerCutDisk& d) { record = d.record(); });
  report(walk_cut_points(
      before, record, {}, start,
      [](const fs::path& dir, fs::path& program) {
        program = dir / update::NEW_PROGRAM_FOLDER;
        if (!fs::exists(program) && fs::exists(dir / update::UNPACK_FOLDER / update::WINDOWS_PROGRAM))
          program = dir / update::PREVIOUS_PROGRAM_FOLDER;
        if (!fs::exists(program / "templates"))
          return std::string("no installation under ") + program.filename().string();
        return std::string();
      },
      // The program's start has moved the data in.
      [&](const fs::path& program) {
        auto content = [&](const char* file) {
          std::error_code ec;
          return fs::is_regular_file(program / file, ec) ? web::read_file(program / file) : std::string("(missing)");
        };
        if (content("settings.toml") != SETTINGS) return std::string("settings.toml is lost or torn");
        if (content("db/secret_key") != std::string(64, 'a') + "\n")
          return std::string("the session key is lost or torn");
        if (content("photo/net_img/1.png") != photo) return std::string("the picture is lost or torn");
        if (fs::exists(program.parent_path() / update::NEW_PROGRAM_FOLDER) &&
            update::previous_program(program.parent_path() / update::NEW_PROGRAM_FOLDER))
          return std::string("the previous version's folder is still there after a start");
        return std::string();
      }));
}
