// Copies what the write-ahead log holds back into the database file, on a
// thread of its own. SQLite does it at the commit that grows the log past
// 1000 pages, which a job's picture of a few megabytes does alone: the
// commit then writes and syncs the picture twice, the second time into the
// database file, before the customer has an answer. A commit that leaves it
// here waits for the log alone; its job is as safe, the log being synced.
// From the first request on, the thread holds a connection open, so that
// no other connection's close is the last one's (which checkpoints too).
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace store {

class Checkpoints {
 public:
  Checkpoints() = default;
  Checkpoints(const Checkpoints&) = delete;
  Checkpoints& operator=(const Checkpoints&) = delete;
  // Runs the checkpoint asked for last, then stops.
  ~Checkpoints();

  // A checkpoint of `database` soon, without waiting for it; asked for
  // again before it starts, it runs once. The thread starts at the first.
  void request(const std::filesystem::path& database);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::filesystem::path> pending_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace store
