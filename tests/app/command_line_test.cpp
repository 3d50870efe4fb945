// The program binary itself: database creation, bad starts, single instance.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "base/path_text.h"
#include "environment.h"
#include "pictures.h"
#include "program_folder.h"
#include "program_process.h"
#include "store/backup.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

using testsupport::fresh_install;
using testsupport::run_program;

namespace {

// The program's single-instance claim in a folder of this test's own, so
// that no other program on the machine looks like a running service.
struct OwnRuntime {
  // Declared as a member so that the folder exists before the constructor's body names it, and is
  // removed after the destructor's body has cleared the variable.
  testsupport::TempFolder runtime{"corvanta-xdg"};
  OwnRuntime() { testsupport::set_env("XDG_RUNTIME_DIR", runtime.path().string()); }
  ~OwnRuntime() { testsupport::unset_env("XDG_RUNTIME_DIR"); }
};

// The job numbers in order of id, joined by commas: jobs 1 and 2 give "1,2". group_concat yields
// null for a table without rows, which coalesce turns into an empty text.
std::string jobs_of(const fs::path& database) {
  SQLite::Database db(database.string());
  return db.execAndGet("select coalesce(group_concat(number),'') from (select number from printer order by id)")
      .getString();
}

}  // namespace

// The second --init-db must fail and leave the first database alone, for which the unchanged file
// size stands as the sign. Setting a password then works for a user who exists and fails for one
// who does not.
TEST(CommandLine, InitDbOnceThenRefuses) {
  auto dir = fresh_install();
  auto first = run_program(dir, "--init-db", "chosen password\n");
  EXPECT_EQ(first.status, 0) << first.out;
  ASSERT_TRUE(fs::exists(dir / "db" / "printer.db"));
  auto size = fs::file_size(dir / "db" / "printer.db");
  auto second = run_program(dir, "--init-db", "other\n");
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.out.find("already exists"), std::string::npos);
  EXPECT_EQ(fs::file_size(dir / "db" / "printer.db"), size);

  auto set = run_program(dir, "--set-password admin", "new one\n");
  EXPECT_EQ(set.status, 0) << set.out;
  auto nobody = run_program(dir, "--set-password nobody", "x\n");
  EXPECT_NE(nobody.status, 0);
}

// Each case gets an installation of its own, has it spoiled in one way, and expects the start to
// end with status 1 and a message holding the text in `says`. The first case spoils nothing, since
// a fresh installation has no database until --init-db runs.
TEST(CommandLine, BadStartsSayWhyAndServeNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* says;
  } cases[] = {
      {"missing database", [](const fs::path&) {}, "missing"},
      {"language 7",
       [](const fs::path& d) {
         // The database has to be made first, as the update needs its tab_config table.
         run_program(d, "--init-db", "pw\n");
         testsupport::ProgramFolder::sql_on(d / "db" / "printer.db", "update tab_config set lang=7");
       },
       "not one of 0 to 3"},
      {"corrupt settings",
       [](const fs::path& d) {
         run_program(d, "--init-db", "pw\n");
         // The array opened on the second line is never closed, so the TOML cannot be parsed. The
         // test asks that the message name the file, not that it word the fault in some way.
         std::ofstream(d / "settings.toml") << "secret_key = \"a\"\nBLT_KEY = [unclosed\n";
       },
       "settings.toml"},
      {"not a database", [](const fs::path& d) { std::ofstream(d / "db" / "printer.db") << "this is not sqlite"; },
       "file is not a database"},
  };
  for (const auto& c : cases) {
    auto dir = fresh_install();
    c.spoil(dir);
    auto r = run_program(dir, "--headless --port 1");
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
  }
}

// The settings file named on the command line, in a folder whose name
// Windows' ANSI code page cannot write: it is read (its fault stops the
// start), and one that is not there stops the start with its name.
TEST(CommandLine, SettingsNamedOnTheCommandLine) {
  auto dir = fresh_install();
  run_program(dir, "--init-db", "pw\n");
  const fs::path folder = dir / path_of("设置 café");
  fs::create_directories(folder);
  // A back end the program does not know. Its name coming back in the output proves that this file
  // was read, and not just that the start failed.
  std::ofstream(folder / "settings.toml") << "[printer]\nbackend = \"plotter-only\"\n";
  // The folder's name has a space in it, so the path is quoted to stay one argument.
  auto read = run_program(dir, "--headless --port 1 --settings '" + text_of(folder / "settings.toml") + "'");
  EXPECT_EQ(read.status, 1) << read.out;
  EXPECT_NE(read.out.find("plotter-only"), std::string::npos) << read.out;

  auto absent = run_program(dir, "--headless --port 1 --settings '" + text_of(folder / "absent.toml") + "'");
  EXPECT_EQ(absent.status, 1) << absent.out;
  EXPECT_NE(absent.out.find("设置 café"), std::string::npos) << absent.out;
}

// A copy of the program in an installation folder without the run-time
// folders, started from another working directory (as a shortcut or an
// autostart entry may): it works in its own folder and makes what it writes
// to.
TEST(CommandLine, TheProgramWorksBesideItsExecutable) {
  auto install = fresh_install();
  // Removed here so that the directory checks at the end can pass only if the program made these
  // folders itself.
  for (const char* folder : {"photo", "plt"}) fs::remove_all(install / folder);
  const fs::path program = install / fs::path(testsupport::PROGRAM).filename();
  fs::copy_file(testsupport::PROGRAM, program);
  testsupport::TempFolder elsewhere("corvanta-elsewhere");
  auto made = run_program(elsewhere, "--init-db", "pw\n", program);
  EXPECT_EQ(made.status, 0) << made.out;
  EXPECT_TRUE(fs::exists(install / "db" / "printer.db"));
  // Guards against a database path taken relative to the working directory, which would put the
  // file here.
  EXPECT_FALSE(fs::exists(elsewhere / "db" / "printer.db"));
  // Its own settings.toml is read: a single text where a list goes is taken.
  std::ofstream(install / "settings.toml") << "PLOTTER_PORTS = \"COM3\"\n";
  // Stands before the start and lasts to the end of the test, so the variable is set for as long
  // as the service runs.
  OwnRuntime own;
  int port = testsupport::free_port();
  auto service = testsupport::start_service(elsewhere, port, program);
  EXPECT_TRUE(testsupport::wait_for_service(port));
  for (const char* folder : {"photo/net_img", "photo/ico_img", "plt", "db/logs"})
    EXPECT_TRUE(fs::is_directory(install / folder)) << folder;
  testsupport::stop_service(service);
}

TEST(CommandLine, SecondInstanceExitsQuietly) {
  auto dir = fresh_install();
  run_program(dir, "--init-db", "pw\n");
  // The claim where start_service puts it.
  testsupport::set_env("XDG_RUNTIME_DIR", (dir / "run").string());
  // With port 0 there is no port number to poll, so the loop that follows watches for the key file
  // instead. It looks up to 200 times, 25 ms apart, and so gives up after about 5 seconds.
  auto first = testsupport::start_service(dir, 0);
  // Wait until the first instance holds its claim (the secret key is made after it).
  for (int i = 0; i < 200 && !fs::exists(dir / "db" / "secret_key"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  auto second = run_program(dir, "--headless --port 0");
  // Finding another instance is not an error: the second start explains itself and ends with
  // status 0.
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("App instance already running"), std::string::npos) << second.out;
  // The exit status is compared only where stop_service has one to give.
  if (auto status = testsupport::stop_service(first)) {
    EXPECT_EQ(*status, 0);
  }
  testsupport::unset_env("XDG_RUNTIME_DIR");
}

TEST(CommandLine, RestoreRefusesWhatIsNotAWholeDatabaseOfTheProgram) {
  OwnRuntime own;
  auto dir = fresh_install();
  run_program(dir, "--init-db", "pw\n");
  auto db = dir / "db" / "printer.db";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  } cases[] = {
      {"text", [](const fs::path& f) { std::ofstream(f) << "not a database at all, just some words\n"; },
       "not a database"},
      {"no tables",
       [](const fs::path& f) {
         // A sound SQLite file with a foreign table: opening it succeeds, so the refusal has to
         // come from looking at the tables.
         SQLite::Database(f.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("create table other(x)");
       },
       "no number.id"},
      {"printer without img",
       [](const fs::path& f) {
         SQLite::Database d(f.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         // Every table is there and only the img column is left out, so a check of table names
         // alone would let this file through.
         d.exec(
             "create table number(id,num); create table tab_mode(id,mode);"
             "create table printer(id,number,width,height,status,create_time,update_time);"
             "create table users(name,pwd,update_time); create table tab_config(lang)");
       },
       "no printer.img"},
      {"missing", [](const fs::path&) {}, "not a file"},
  };
  // The whole file is kept in memory and compared after each refusal, so even a change that left
  // the size alone would show.
  auto before = testsupport::read_bytes(db);
  for (const auto& c : cases) {
    fs::path file = dir / (std::string(c.name) + ".db");
    c.make(file);
    auto run = run_program(dir, "--restore '" + file.string() + "'");
    EXPECT_NE(run.status, 0) << c.name;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << ": " << run.out;
    EXPECT_EQ(testsupport::read_bytes(db), before) << c.name;
  }
  // A refused restore must not have set the live database aside either: each name with
  // ".replaced-" in it adds 1, and the sum has to stay 0.
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir / "db"))
    kept += e.path().string().find(".replaced-") != std::string::npos;
  EXPECT_EQ(kept, 0);
}

TEST(CommandLine, RestorePutsTheBackupInPlaceKeepingTheReplacedOne) {
  auto dir = fresh_install();
  // The claim where start_service puts it.
  fs::create_directories(dir / "run");
  testsupport::set_env("XDG_RUNTIME_DIR", (dir / "run").string());
  run_program(dir, "--init-db", "pw\n");
  auto db = dir / "db" / "printer.db";
  testsupport::ProgramFolder::sql_on(db, "insert into printer(number,width,height,img) values(1,50,80,'a')");
  fs::path backup = dir / "backup.db";
  // Taken between the two inserts, so the backup holds job 1 while the live database goes on to
  // hold 1 and 2. The lists "1" and "1,2" tell the two files apart from here on.
  store::backup_database(db, backup, true);
  testsupport::ProgramFolder::sql_on(db, "insert into printer(number,width,height,img) values(2,50,80,'b')");

  // Not while the program runs.
  int port = testsupport::free_port();
  auto service = testsupport::start_service(dir, port);
  ASSERT_TRUE(testsupport::wait_for_service(port));
  auto refused = run_program(dir, "--restore backup.db");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.out.find("running"), std::string::npos) << refused.out;
  testsupport::stop_service(service);
  // Read after the service has stopped: the refused restore left both jobs in place.
  EXPECT_EQ(jobs_of(db), "1,2");

  auto run = run_program(dir, "--restore backup.db");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(jobs_of(db), "1");
  fs::path kept;
  for (const auto& e : fs::directory_iterator(dir / "db"))
    if (e.path().string().find("printer.db.replaced-") != std::string::npos) kept = e.path();
  // Stops the test here if no replaced file was found, as the lines after it use the name and open
  // the file.
  ASSERT_FALSE(kept.empty()) << run.out;
  EXPECT_NE(run.out.find(kept.filename().string()), std::string::npos);
  // The job made after the backup is still in the file set aside, so a restore loses nothing for
  // good.
  EXPECT_EQ(jobs_of(kept), "1,2");
#ifndef _WIN32
  // The restored file has to end up closed to group and others, whatever mode the backup had.
  EXPECT_EQ((fs::status(db).permissions() & (fs::perms::group_all | fs::perms::others_all)), fs::perms::none);
#endif
  testsupport::unset_env("XDG_RUNTIME_DIR");
}
