#include "store/picture_removal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/path_text.h"
#include "store/database.h"

namespace store {

namespace {

constexpr int AUTO_VACUUM_INCREMENTAL = 2;
// How often a running VACUUM's progress is looked at.
constexpr auto VACUUM_POLL = std::chrono::milliseconds(200);

long long pragma(SQLite::Database& db, const char* name) {
  return db.execAndGet(std::string("PRAGMA ") + name).getInt64();
}

std::uintmax_t file_size_or_zero(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// The printed jobs older than a number of days ("-N days") that still have
// their pictures.
constexpr const char* REMOVABLE =
    "select id from printer indexed by printer_list_status_time where status=1 "
    "and img_removed_time is null and create_time<datetime('now',?)";

}  // namespace

long long count_removable_pictures(const std::filesystem::path& database, int days) {
  auto db = open(database);
  SQLite::Statement q(db, std::string("select count(*) from (") + REMOVABLE + ")");
  q.bind(1, std::to_string(-days) + " days");
  q.executeStep();
  return q.getColumn(0).getInt64();
}

long long remove_old_pictures(const std::filesystem::path& database, int days,
                              const std::function<void(long long, long long)>& progress) {
  std::vector<long long> ids;
  {
    auto db = open(database);
    SQLite::Statement q(db, REMOVABLE);
    q.bind(1, std::to_string(-days) + " days");
    while (q.executeStep()) ids.push_back(q.getColumn(0).getInt64());
  }
  auto db = open(database);
  long long done = 0;
  for (size_t start = 0; start < ids.size(); start += REMOVAL_BATCH) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // status=1 again: only a printed job loses its picture, whatever happened
    // since the list was read.
    SQLite::Statement up(db,
                         "update printer set img='', img_removed_time=datetime('now') "
                         "where id=? and status=1 and img_removed_time is null");
    for (size_t i = start; i < ids.size() && i < start + REMOVAL_BATCH; ++i) {
      up.bind(1, static_cast<int64_t>(ids[i]));
      done += up.exec();
      up.reset();
    }
    tx.commit();
    if (progress)
      progress(static_cast<long long>(std::min(ids.size(), start + REMOVAL_BATCH)), static_cast<long long>(ids.size()));
  }
  return done;
}

void give_back_space(const std::filesystem::path& database, const std::function<void(int)>& progress) {
  auto db = open(database);
  if (pragma(db, "auto_vacuum") != AUTO_VACUUM_INCREMENTAL) {
    // VACUUM tells nothing while it runs; it writes the new pages to the
    // write-ahead log, whose growth against the pages in use shows how far
    // it has come.
    long long expected = (pragma(db, "page_count") - pragma(db, "freelist_count")) * pragma(db, "page_size");
    std::filesystem::path wal = path_of(text_of(database) + "-wal");
    std::atomic<bool> running{true};
    std::thread watch([&] {
      while (running) {
        if (progress && expected > 0)
          progress(static_cast<int>(std::min<std::uintmax_t>(99, file_size_or_zero(wal) * 100 / expected)));
        std::this_thread::sleep_for(VACUUM_POLL);
      }
    });
    try {
      db.exec("PRAGMA auto_vacuum=INCREMENTAL");
      db.exec("VACUUM");
    } catch (...) {
      running = false;
      watch.join();
      throw;
    }
    running = false;
    watch.join();
  } else {
    long long total = pragma(db, "freelist_count");
    for (long long left = total; left > 0;) {
      db.exec("PRAGMA incremental_vacuum(" + std::to_string(VACUUM_BATCH_PAGES) + ")");
      long long now = pragma(db, "freelist_count");
      if (now >= left) break;  // nothing more can be moved
      left = now;
      if (progress) progress(static_cast<int>((total - left) * 100 / total));
    }
  }
  // The file shrinks when the log is written back to it.
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  if (progress) progress(100);
}

}  // namespace store
