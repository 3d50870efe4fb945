#include "store/backup.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "base/durable_file.h"
#include "base/path_text.h"
#include "store/database.h"
#include "store/migrations.h"

namespace store {

namespace {

// The tables and columns the program reads and writes.
const struct {
  const char* table;
  std::vector<const char*> columns;
} REQUIRED[] = {
    {"number", {"id", "num"}},
    {"tab_mode", {"id", "mode"}},
    {"printer", {"id", "number", "width", "height", "img", "status", "create_time", "update_time"}},
    {"users", {"name", "pwd", "update_time"}},
    {"tab_config", {"lang"}},
};

// The time now (UTC) for a file name: 20261215-143000.
std::string stamp() {
  SQLite::Database clock(":memory:");
  return clock.execAndGet("select strftime('%Y%m%d-%H%M%S','now')").getString();
}

void copy_with_backup_api(SQLite::Database& from, const std::filesystem::path& to) {
  SQLite::Database dest(text_of(to), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, BUSY_TIMEOUT_MS);
  SQLite::Backup backup(dest, from);
  // All pages in one step: one read transaction, so the copy is the
  // database as it was when the step began.
  backup.executeStep(-1);
}

void remove_with_companions(const std::filesystem::path& database) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path_of(text_of(database) + suffix));
}

}  // namespace

void backup_database(const std::filesystem::path& database, const std::filesystem::path& copy, bool with_pictures) {
  if (std::filesystem::exists(copy)) throw std::runtime_error(text_of(copy) + " already exists");
  try {
    {
      // Made owner-only before a page goes in: it holds the password hashes.
      std::ofstream made(copy, std::ios::binary);
      if (!made) throw std::runtime_error("cannot create " + text_of(copy));
    }
    owner_only(copy);
    {
      auto db = open(database);
      copy_with_backup_api(db, copy);
    }
    SQLite::Database c(text_of(copy), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
    if (!with_pictures) {
      bool marks =
          c.execAndGet("select count(*) from pragma_table_info('printer') where name='img_removed_time'").getInt() != 0;
      c.exec(marks ? "update printer set img='', img_removed_time=coalesce(img_removed_time,datetime('now'))"
                   : "update printer set img=''");
      c.exec("VACUUM");
    }
    // One file: the copy carries no log beside it.
    c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
    remove_with_companions(copy);
    throw;
  }
  std::filesystem::remove(path_of(text_of(copy) + "-wal"));
  std::filesystem::remove(path_of(text_of(copy) + "-shm"));
}

std::optional<std::string> restore_refusal(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return text_of(file) + " is not a file";
  try {
    SQLite::Database db(text_of(file), SQLite::OPEN_READONLY);
    std::string check = db.execAndGet("PRAGMA integrity_check").getString();
    if (check != "ok") return text_of(file) + " fails the integrity check: " + check;
    for (const auto& t : REQUIRED) {
      for (const char* column : t.columns) {
        SQLite::Statement q(db, "select count(*) from pragma_table_info(?) where name=?");
        q.bind(1, t.table);
        q.bind(2, column);
        q.executeStep();
        if (q.getColumn(0).getInt() == 0)
          return text_of(file) + " is not a database of this program: it has no " + t.table + "." + column;
      }
    }
    int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version > schema_version())
      return text_of(file) + " was made by a newer version of the program (schema " + std::to_string(version) + ")";
  } catch (const std::exception& e) {
    return text_of(file) + " is not a database: " + e.what();
  }
  return std::nullopt;
}

std::filesystem::path restore_database(const std::filesystem::path& file, const std::filesystem::path& database) {
  if (auto refusal = restore_refusal(file)) throw std::runtime_error(*refusal);
  std::filesystem::path incoming = path_of(text_of(database) + ".restoring");
  remove_with_companions(incoming);
  {
    // Through the backup API, so that a copy taken with its log beside it
    // comes whole; then checked again where it will live.
    SQLite::Database from(text_of(file), SQLite::OPEN_READONLY);
    { std::ofstream made(incoming, std::ios::binary); }
    owner_only(incoming);
    copy_with_backup_api(from, incoming);
  }
  if (auto refusal = restore_refusal(incoming)) {
    remove_with_companions(incoming);
    throw std::runtime_error(*refusal);
  }
  sync_file(incoming);
  // A power cut at any step leaves db/printer.db whole: the old database
  // until the last rename, the restored one after it.
  std::filesystem::path kept;
  if (std::filesystem::exists(database)) {
    {
      // Everything in the log written into the file (and synced), so that
      // the file alone is the whole database; its log can then go before
      // the restored file takes the name, never to be read with it.
      auto db = open(database);
      db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::filesystem::remove(path_of(text_of(database) + "-wal"));
    std::filesystem::remove(path_of(text_of(database) + "-shm"));
    // A copy, not a rename: the name is never without a database.
    kept = path_of(text_of(database) + ".replaced-" + stamp());
    std::filesystem::copy_file(database, kept);
    owner_only(kept);
    sync_file(kept);
  }
  durable_rename(incoming, database);
  restrict_database_files(database);
  migrate(database);
  return kept;
}

}  // namespace store
