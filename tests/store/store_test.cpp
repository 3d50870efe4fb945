#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "program_folder.h"
#include "store/checkpoints.h"
#include "store/database.h"
#include "store/passwords.h"

using testsupport::ProgramFolder;

namespace {

const store::JobPicture picture{70, 150, "data:image/png;base64,AAAA"};

}  // namespace

TEST(Store, ConcurrentTicketsAreUniqueAndTheCounterIsTheHighest) {
  ProgramFolder folder;
  folder.sql("update tab_mode set mode=0");
  constexpr int threads = 8, per_thread = 10;
  std::vector<std::thread> workers;
  std::mutex m;
  std::vector<int> numbers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < per_thread; ++i) {
        int n = store::store_job(folder.database(), picture, [](const store::JobPicture&) {}).number;
        std::lock_guard<std::mutex> lock(m);
        numbers.push_back(n);
      }
    });
  for (auto& w : workers) w.join();
  std::set<int> unique(numbers.begin(), numbers.end());
  EXPECT_EQ(unique.size(), numbers.size());
  EXPECT_EQ(*unique.rbegin(), threads * per_thread);
  EXPECT_EQ(folder.sql_int("select num from number"), threads * per_thread);
  EXPECT_EQ(folder.sql_int("select count(distinct number) from printer"), threads * per_thread);
}

TEST(Store, ModeDecidesPrintedOrHeld) {
  ProgramFolder folder;
  folder.sql("update number set num=16");
  int printed = 0;
  store::StoredJob stored = store::store_job(folder.database(), picture, [&](const store::JobPicture& p) {
    ++printed;
    EXPECT_EQ(p.img, picture.img);
  });
  EXPECT_EQ(stored.number, 17);
  EXPECT_TRUE(stored.printed);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(folder.sql_int("select status from printer where number=17"), 1);
  EXPECT_EQ(folder.sql_int("select id from printer where number=17"), stored.id);

  // A job stored on the caller's connection, which read the mode first.
  store::write_print_mode(folder.database(), store::PrintMode::held);
  auto db = store::open(folder.database());
  EXPECT_EQ(store::read_print_mode(db), store::PrintMode::held);
  stored = store::store_job(db, folder.database(), picture, [&](const store::JobPicture&) { ++printed; });
  EXPECT_EQ(stored.number, 18);
  EXPECT_FALSE(stored.printed);
  EXPECT_EQ(printed, 1);
  EXPECT_NE(folder.sql_int("select status from printer where number=18"), 1);
  EXPECT_EQ(folder.sql_int("select id from printer where number=18"), stored.id);
  EXPECT_EQ(store::read_print_number(folder.database()), 18);

  auto jobs = store::list_jobs(folder.database());
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FALSE(jobs[0].update_time.has_value());
  ASSERT_TRUE(jobs[0].create_time.has_value());
  EXPECT_EQ(jobs[0].create_time->size(), std::string("2024-03-05 14:07:09").size());

  // Any other number holds as well, and is kept as it was written.
  for (int other : {7, -1}) {
    store::write_print_mode(folder.database(), static_cast<store::PrintMode>(other));
    EXPECT_EQ(static_cast<int>(store::read_print_mode(folder.database())), other);
    store::store_job(folder.database(), picture, [&](const store::JobPicture&) { ++printed; });
    EXPECT_EQ(printed, 1) << other;
  }
}

TEST(Store, FailedPrintLeavesNothingHalfWritten) {
  ProgramFolder folder;
  EXPECT_THROW(store::store_job(folder.database(), picture,
                                [](const store::JobPicture&) { throw std::runtime_error("printer on fire"); }),
               std::runtime_error);
  // The number and the row stand or fall with the print: after the throw the counter is back at 0
  // and no job is listed.
  EXPECT_EQ(folder.sql_int("select num from number"), 0);
  EXPECT_EQ(folder.sql_int("select count(*) from printer"), 0);
}

TEST(Store, BusyTimeoutFailsWithoutChangingAnything) {
  ProgramFolder folder;
  SQLite::Database holder(folder.database().string(), SQLite::OPEN_READWRITE);
  holder.exec("BEGIN IMMEDIATE");
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(store::store_job(folder.database(), picture, [](const store::JobPicture&) {}), std::exception);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(store::BUSY_TIMEOUT_MS - 100));
  holder.exec("ROLLBACK");
  EXPECT_EQ(folder.sql_int("select num from number"), 0);
  EXPECT_EQ(folder.sql_int("select count(*) from printer"), 0);
  EXPECT_EQ(store::store_job(folder.database(), picture, [](const store::JobPicture&) {}).number, 1);
}

TEST(Store, ConfirmPrintsAndStampsAndUnknownIdChangesNothing) {
  ProgramFolder folder;
  store::write_print_mode(folder.database(), store::PrintMode::held);
  store::store_job(folder.database(), picture, [](const store::JobPicture&) {});
  // Confirming goes by the row's id, not by the ticket number, and this table has just one row.
  long long id = folder.sql_int("select id from printer");
  int prints = 0;
  store::confirm_job(folder.database(), id, [&](const store::JobPicture& p) {
    ++prints;
    EXPECT_EQ(p.width, 70);
    EXPECT_EQ(p.height, 150);
  });
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(folder.sql_int("select status from printer"), 1);
  EXPECT_EQ(folder.sql_int("select update_time is not null from printer"), 1);
  // No row has this id, so the call must throw before it reaches the print callback.
  EXPECT_THROW(store::confirm_job(folder.database(), id + 100, [&](const store::JobPicture&) { ++prints; }),
               std::runtime_error);
  EXPECT_EQ(prints, 1);
}

TEST(Store, FailedConfirmationKeepsTheJobHeld) {
  ProgramFolder folder;
  store::write_print_mode(folder.database(), store::PrintMode::held);
  store::store_job(folder.database(), picture, [](const store::JobPicture&) {});
  long long id = folder.sql_int("select id from printer");
  EXPECT_THROW(store::confirm_job(folder.database(), id, [](const store::JobPicture&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  // A print that throws leaves the job as it was, status 0 and no update_time, so it can be
  // confirmed again.
  EXPECT_EQ(folder.sql_int("select status from printer"), 0);
  EXPECT_EQ(folder.sql_int("select update_time is null from printer"), 1);
}

TEST(Store, PasswordsLegacyPlainTextThenHash) {
  ProgramFolder folder;
  EXPECT_TRUE(store::check_login(folder.database(), "admin", testsupport::ADMIN_PASSWORD));
  EXPECT_FALSE(store::check_login(folder.database(), "admin", ""));
  // User names are matched with their case: Admin is not admin.
  EXPECT_FALSE(store::check_login(folder.database(), "Admin", testsupport::ADMIN_PASSWORD));

  folder.sql("insert into users(name,pwd) values('old','plain secret')");
  EXPECT_FALSE(store::check_login(folder.database(), "old", "plain secre"));
  // The refused login before this line must not have touched the stored text; only a successful
  // one replaces it with a hash.
  EXPECT_FALSE(store::is_password_hash(*store::read_password(folder.database(), "old")));
  EXPECT_TRUE(store::check_login(folder.database(), "old", "plain secret"));
  EXPECT_TRUE(store::is_password_hash(*store::read_password(folder.database(), "old")));
  // The same password now has to match through the hash the previous login stored.
  EXPECT_TRUE(store::check_login(folder.database(), "old", "plain secret"));
}

TEST(Store, NameWithQuoteIsJustAName) {
  ProgramFolder folder;
  // Pasted into an SQL text, these quotes would change the query; taken as plain values, they
  // match no user.
  for (const char* name : {"admin' or '1'='1", "admin\"--", "' OR 1=1; --"}) {
    EXPECT_FALSE(store::read_password(folder.database(), name).has_value()) << name;
    EXPECT_FALSE(store::check_login(folder.database(), name, testsupport::ADMIN_PASSWORD)) << name;
  }
  // The doubled quote is SQL's way to write one quote inside a literal, so the stored name is
  // o'brien.
  folder.sql("insert into users(name,pwd) values('o''brien','x')");
  EXPECT_TRUE(store::check_login(folder.database(), "o'brien", "x"));
  store::write_password(folder.database(), "o'brien", "it's \"new\"");
  EXPECT_TRUE(store::check_login(folder.database(), "o'brien", "it's \"new\""));
}

TEST(Store, MissingDatabaseIsNeverCreated) {
  testsupport::TempFolder dir("corvanta-nodb");
  // SQLite can create a missing file when it opens one. Here the read must throw and leave the
  // folder without a printer.db.
  EXPECT_THROW(store::read_lang(dir / "printer.db"), std::exception);
  EXPECT_FALSE(std::filesystem::exists(dir / "printer.db"));
}

TEST(Store, CreateRefusesAnExistingFile) {
  ProgramFolder folder;
  auto before = std::filesystem::file_size(folder.database());
  // The schema and password given here are valid arguments, so the refusal comes from the file
  // that is already there.
  EXPECT_THROW(store::create_database(folder.database(), "create table x(a);", "pw"), std::runtime_error);
  EXPECT_EQ(std::filesystem::file_size(folder.database()), before);
}

// A job whose commit leaves the log's checkpoint to store::Checkpoints
// reaches the database file itself soon after, not only the log: the file
// alone, copied without its log, holds it. A connection of the test's own
// stays open, as the service's do, so that no close checkpoints instead.
TEST(Store, CheckpointsCopyCommittedJobsIntoTheDatabaseFile) {
  ProgramFolder folder;
  folder.sql("update tab_mode set mode=0");
  SQLite::Database kept_open(folder.database().string(), SQLite::OPEN_READWRITE);
  store::Checkpoints checkpoints;
  // A copy taken while the checkpoint writes may be torn: not yet, then.
  auto in_file_alone = [&](int number) {
    std::filesystem::path alone = folder.root() / "alone.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(alone.string() + suffix);
    std::filesystem::copy_file(folder.database(), alone);
    try {
      SQLite::Database db(alone.string(), SQLite::OPEN_READWRITE);
      SQLite::Statement q(db, "select count(*) from printer where number=? and length(img)>1000000");
      q.bind(1, number);
      q.executeStep();
      return q.getColumn(0).getInt() == 1;
    } catch (const SQLite::Exception&) {
      return false;
    }
  };
  // Pictures past SQLite's own checkpoint size (1000 pages).
  const store::JobPicture big{70, 150, "data:image/png;base64," + std::string(5 << 20, 'A')};
  for (int number = 1; number <= 2; ++number) {
    EXPECT_EQ(store::store_job(folder.database(), big, [](const store::JobPicture&) {}, &checkpoints).number, number);
    bool copied = false;
    for (int i = 0; i < 200 && !copied; ++i) {
      copied = in_file_alone(number);
      if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(copied) << "job " << number;
  }
}
