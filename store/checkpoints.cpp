#include "store/checkpoints.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <utility>

#include "base/path_text.h"
#include "store/database.h"

namespace store {

Checkpoints::~Checkpoints() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Checkpoints::request(const std::filesystem::path& database) {
  {
    std::lock_guard lock(mutex_);
    pending_ = database;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void Checkpoints::run() {
  // One connection held open from the first checkpoint on. While it is
  // open, a connection that closes is not the last one: SQLite would
  // otherwise checkpoint at that close (the request's own) and delete the
  // log, which the next commit then makes and grows afresh.
  std::optional<SQLite::Database> db;
  std::filesystem::path db_path;
  for (;;) {
    std::filesystem::path database;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return pending_ || stop_; });
      if (!pending_) return;
      database = *std::exchange(pending_, std::nullopt);
    }
    // PASSIVE: no writer or reader waits for it. What it cannot copy yet
    // (pages a reader still sees) the next checkpoint copies, or SQLite's
    // own at a later commit: a failure here loses nothing.
    try {
      if (!db || db_path != database) {
        db.reset();
        db.emplace(open(database));
        db_path = database;
      }
      db->exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const std::exception& e) {
      db.reset();
      spdlog::debug("checkpoint of {} left to a later commit: {}", text_of(database), e.what());
    }
  }
}

}  // namespace store
