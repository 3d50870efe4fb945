#include "store/migrations.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <iterator>
#include <string>

#include "base/path_text.h"
#include "store/database.h"

namespace store {

namespace {

// Step n (from 1) takes a database of version n-1 to version n. Never change
// a step once released; add a new one.
const char* const steps[] = {
    // 1: a counter per user that every session cookie must match; logging out
    // and changing the password advance it, which ends the sessions made
    // before.
    "ALTER TABLE users ADD COLUMN session_generation INTEGER NOT NULL DEFAULT 0",
    // 2: a job's picture can be removed (emptied) while its row stays; the
    // time of the removal says so. The job list reads its columns from
    // indexes that hold them all: a column after img in a row is reached
    // only through the picture's overflow pages, megabytes per job.
    "ALTER TABLE printer ADD COLUMN img_removed_time TEXT;"
    "CREATE INDEX printer_list ON printer(id,number,width,height,status,create_time,update_time,"
    "img_removed_time);"
    "CREATE INDEX printer_list_status ON printer(status,id,number,width,height,create_time,update_time,"
    "img_removed_time);"
    "CREATE INDEX printer_list_number ON printer(number,id,width,height,status,create_time,update_time,"
    "img_removed_time);",
    // 3: the job list goes newest first by creation time, the id breaking
    // ties, so that a clock set back or a restored database lists as the
    // jobs were made; its pages go on from a (creation time, id) pair. The
    // indexes of step 2 that served the list give way to ones that lead with
    // the time; the one that leads with id stays for looking up one job.
    "CREATE INDEX printer_list_time ON printer(create_time,id,number,width,height,status,update_time,"
    "img_removed_time);"
    "CREATE INDEX printer_list_status_time ON printer(status,create_time,id,number,width,height,update_time,"
    "img_removed_time);"
    "CREATE INDEX printer_list_number_time ON printer(number,create_time,id,width,height,status,update_time,"
    "img_removed_time);"
    "DROP INDEX printer_list_status; DROP INDEX printer_list_number;",
};

int version_of(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

}  // namespace

int schema_version() { return static_cast<int>(std::size(steps)); }

int database_version(const std::filesystem::path& database) {
  auto db = open(database);
  return version_of(db);
}

int migrate(const std::filesystem::path& database) {
  auto db = open(database);
  int applied = 0;
  for (;;) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    int version = version_of(db);
    if (version > schema_version())
      spdlog::warn("the database {} is of a newer version ({}) than this program knows ({})", text_of(database),
                   version, schema_version());
    if (version >= schema_version()) break;
    db.exec(steps[version]);
    db.exec("PRAGMA user_version=" + std::to_string(version + 1));
    tx.commit();
    ++applied;
  }
  return applied;
}

}  // namespace store
