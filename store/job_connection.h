// A connection to the database kept from one print job to the next. One
// opened afresh reads the schema and starts with an empty page cache: a
// job's picture of megabytes then goes into page buffers allocated, and
// faulted in, anew each time (and the log's folder is synced again, as
// SQLite does at each connection's first sync of its log). The kept one
// keeps a cache that holds a picture's pages.
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <mutex>
#include <optional>

#include "store/file_identity.h"

namespace store {

class JobConnection {
 public:
  // A connection for one job, with no transaction open: the kept one, or
  // one of the job's own while another job has the kept one.
  class Lease {
   public:
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    SQLite::Database& db() { return own_ ? *own_ : *kept_.db_; }

   private:
    friend class JobConnection;
    explicit Lease(JobConnection& kept) : kept_(kept), lock_(kept.mutex_, std::try_to_lock) {}
    JobConnection& kept_;
    std::unique_lock<std::mutex> lock_;
    std::optional<SQLite::Database> own_;
    int unwinding_ = std::uncaught_exceptions();
  };

  // The kept connection is opened at the first job, and again when the file
  // under the name is no longer the one it has open (a database put in its
  // place) or a job using it failed.
  Lease take(const std::filesystem::path& database);

 private:
  std::mutex mutex_;
  std::optional<SQLite::Database> db_;
  std::filesystem::path path_;
  std::optional<FileIdentity> identity_;
};

}  // namespace store
