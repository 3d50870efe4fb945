#include "store/job_connection.h"

#include "store/database.h"

namespace store {

namespace {

// A held job's data URL of a phone's picture is about 7 MB; a camera's
// picture as a data URL about 10 MB. With 8 MiB a phone's picture still
// went into fresh buffers. The cache stays in memory once filled, and with
// it what the worker threads' arena holds below it: the resting size grew
// from 22 to about 54 MiB after the first held jobs, against a held job
// about 3 ms faster.
constexpr int CACHE_KIB = 16 << 10;

}  // namespace

JobConnection::Lease::~Lease() {
  // A job that failed may have left the connection in a state of its own
  // (a statement not reset, a transaction SQLite kept): the next job opens
  // a new one.
  if (lock_.owns_lock() && !own_ && std::uncaught_exceptions() > unwinding_) kept_.db_.reset();
}

JobConnection::Lease JobConnection::take(const std::filesystem::path& database) {
  Lease lease(*this);
  if (!lease.lock_.owns_lock()) {
    lease.own_.emplace(open(database));
    return lease;
  }
  std::optional<FileIdentity> now = file_identity(database);
  if (db_ && (path_ != database || !now || now != identity_)) db_.reset();
  if (!db_) {
    // open() refuses a file that is missing, as a job's own would.
    db_.emplace(open(database));
    db_->exec("PRAGMA cache_size=-" + std::to_string(CACHE_KIB));
    path_ = database;
    identity_ = now ? now : file_identity(database);
  }
  return lease;
}

}  // namespace store
