/*
 * Checks that JobConnection hands out a connection to the database now at the path, even after a
 * restore has replaced the file, and that two leases held at once do not share one. Jobs are
 * stored through the leases, and the numbers they get show which database was written.
 */
#include "store/job_connection.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "program_folder.h"
#include "store/backup.h"
#include "store/database.h"

using testsupport::ProgramFolder;

namespace {

const store::JobPicture picture{70, 150, "data:image/png;base64,AAAA"};

// The lease ends on return, so the next call can take the connection again.
int store_on(store::JobConnection& jobs, const std::filesystem::path& database) {
  auto lease = jobs.take(database);
  return store::store_job(lease.db(), database, picture, [](const store::JobPicture&) {}).number;
}

}  // namespace

TEST(JobConnection, AJobAfterARestoreGoesIntoTheRestoredDatabase) {
#ifdef _WIN32
  GTEST_SKIP() << "a database file SQLite holds open cannot be put aside there";
#endif
  ProgramFolder folder, backup;
  folder.sql("update tab_mode set mode=0");
  backup.sql("update tab_mode set mode=0; update number set num=100");
  store::JobConnection jobs;
  EXPECT_EQ(store_on(jobs, folder.database()), 1);
  auto kept = store::restore_database(backup.database(), folder.database());
  // The backup's counter stood at 100, so the job gets 101; a connection still on the replaced
  // file would have given 2.
  EXPECT_EQ(store_on(jobs, folder.database()), 101);
  EXPECT_EQ(folder.sql_int("select count(*) from printer where number=101"), 1);
  EXPECT_EQ(folder.sql_int("select num from number"), 101);
  // The replaced file, put aside by the restore, still holds just the job stored before it.
  SQLite::Database replaced(kept.string());
  EXPECT_EQ(replaced.execAndGet("select count(*) from printer").getInt(), 1);
}

TEST(JobConnection, AJobWhileAnotherHasTheConnectionGetsOneOfItsOwn) {
  ProgramFolder folder;
  folder.sql("update tab_mode set mode=0");
  store::JobConnection jobs;
  auto first = jobs.take(folder.database());
  {
    auto second = jobs.take(folder.database());
    EXPECT_NE(&first.db(), &second.db());
    EXPECT_EQ(store::store_job(second.db(), folder.database(), picture, [](const store::JobPicture&) {}).number, 1);
  }
  // The counter lives in the database, so the first connection continues from the second one's
  // job.
  EXPECT_EQ(store::store_job(first.db(), folder.database(), picture, [](const store::JobPicture&) {}).number, 2);
  EXPECT_EQ(folder.sql_int("select count(*) from printer"), 2);
}
