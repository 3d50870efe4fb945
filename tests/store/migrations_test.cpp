// An older database is brought up to date at start, keeping what it holds.
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include "program_folder.h"
#include "temp_folder.h"
#include "store/database.h"
#include "store/job_list.h"
#include "store/migrations.h"
#include "store/picture_removal.h"
#include "store/passwords.h"
#include "web/http/files.h"

namespace fs = std::filesystem;

namespace {

// A database as the previous release made it: its schema (kept in
// tests/data), its administrator and some use.
struct OldDatabase {
  testsupport::TempFolder dir{"old-db"};
  fs::path file = dir / "printer.db";
  OldDatabase() {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(web::read_file(fs::path(SOURCE_DIR) / "tests" / "data" / "schema_1.6.sql"));
    SQLite::Statement q(db, "insert into users(name,pwd,update_time) values('admin',?,datetime('now'))");
    q.bind(1, store::hash_password("old admin"));
    q.exec();
    db.exec(
        "insert into users(name,pwd) values('clerk','counter 7');"
        "update tab_mode set mode=0; update number set num=41; update tab_config set lang=2;"
        "insert into printer(number,width,height,img) values(41,70,150,'data:image/png;base64,AAAA');");
  }
};

}  // namespace

TEST(Migrations, PreviousReleaseDatabaseIsBroughtUpToDateKeepingItsRows) {
  OldDatabase old;
  EXPECT_EQ(store::database_version(old.file), 0);
  EXPECT_EQ(store::migrate(old.file), store::schema_version());
  EXPECT_EQ(store::database_version(old.file), store::schema_version());
  EXPECT_EQ(store::migrate(old.file), 0);  // once only

  EXPECT_EQ(store::read_print_mode(old.file), store::PrintMode::held);
  EXPECT_EQ(store::read_print_number(old.file), 41);
  EXPECT_EQ(store::read_lang(old.file), 2);
  ASSERT_EQ(store::list_jobs(old.file).size(), 1u);
  EXPECT_TRUE(store::check_login(old.file, "admin", "old admin"));
  EXPECT_TRUE(store::check_login(old.file, "clerk", "counter 7"));

  EXPECT_EQ(store::read_session_generation(old.file, "admin"), 0);
  EXPECT_EQ(store::read_session_generation(old.file, "nobody"), std::nullopt);
  store::advance_session_generation(old.file, "admin");
  EXPECT_EQ(store::read_session_generation(old.file, "admin"), 1);
  EXPECT_EQ(store::write_password(old.file, "admin", "new admin"), 2);
  EXPECT_EQ(store::read_session_generation(old.file, "clerk"), 0);
}

TEST(Migrations, PreviousReleaseJobsAreListedAndTheirPicturesRemovable) {
  OldDatabase old;
  testsupport::ProgramFolder::sql_on(
      old.file, "insert into printer(number,width,height,img,status,create_time) "
                "values(42,50,80,'data:image/png;base64," + std::string(200'000, 'A') + "',1,datetime('now','-9 days'))");
  store::migrate(old.file);
  store::JobQuery all;
  auto jobs = store::list_job_page(old.file, all);
  ASSERT_EQ(jobs.size(), 2u);
  // By creation time: 42 was made nine days before 41.
  EXPECT_EQ(jobs[0].row.number, 41);
  EXPECT_EQ(jobs[1].row.number, 42);
  EXPECT_FALSE(jobs[1].picture_removed);
  EXPECT_EQ(store::count_waiting(old.file), 1);

  // Its file keeps no free-page map: the space comes back through a full
  // VACUUM, after which the map is there for the next time.
  auto size = std::filesystem::file_size(old.file);
  EXPECT_EQ(store::remove_old_pictures(old.file, 7), 1);
  std::vector<int> seen;
  store::give_back_space(old.file, [&](int percent) { seen.push_back(percent); });
  EXPECT_EQ(seen.back(), 100);
  EXPECT_LT(std::filesystem::file_size(old.file), size - 150'000);
  SQLite::Database db(old.file.string());
  EXPECT_EQ(db.execAndGet("PRAGMA auto_vacuum").getInt(), 2);
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  jobs = store::list_job_page(old.file, all);
  EXPECT_TRUE(jobs[1].picture_removed);
  EXPECT_FALSE(jobs[0].picture_removed);  // held
}

TEST(Migrations, NewDatabasesAreMadeUpToDate) {
  testsupport::ProgramFolder folder;
  EXPECT_EQ(store::database_version(folder.database()), store::schema_version());
  EXPECT_EQ(store::migrate(folder.database()), 0);
  EXPECT_EQ(store::read_session_generation(folder.database(), "admin"), 0);
  // A picture of megabytes takes a short chain of large pages; SQLite leaves
  // a page size it cannot take at its default without a word.
  SQLite::Database db(folder.database().string());
  EXPECT_EQ(db.execAndGet("PRAGMA page_size").getInt(), 65536);
}

TEST(Migrations, NewerDatabaseIsLeftAsItIs) {
  OldDatabase old;
  testsupport::ProgramFolder::sql_on(old.file, "PRAGMA user_version=99");
  EXPECT_EQ(store::migrate(old.file), 0);
  EXPECT_EQ(store::database_version(old.file), 99);
  SQLite::Database db(old.file.string());
  EXPECT_FALSE(db.execAndGet("select count(*) from pragma_table_info('users') where name='session_generation'")
                   .getInt());
}

TEST(Migrations, AFailedStepChangesNothing) {
  OldDatabase old;
  // A column of that name already there makes the step fail.
  testsupport::ProgramFolder::sql_on(old.file, "ALTER TABLE users ADD COLUMN session_generation TEXT");
  EXPECT_THROW(store::migrate(old.file), std::exception);
  EXPECT_EQ(store::database_version(old.file), 0);
  EXPECT_TRUE(store::check_login(old.file, "admin", "old admin"));
}

// A ticket the customer saw must survive a power cut: every connection the
// program opens syncs its commits (FULL under WAL), on a new database and on
// one brought up from the previous release.
TEST(Migrations, ConnectionsSyncEveryCommitUnderWal) {
  testsupport::ProgramFolder folder;
  OldDatabase old;
  store::migrate(old.file);
  for (const fs::path& file : {folder.database(), old.file}) {
    SCOPED_TRACE(file.string());
    auto db = store::open(file);
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(db.execAndGet("PRAGMA synchronous").getInt(), 2);  // FULL
  }
}
