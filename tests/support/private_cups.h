// A CUPS scheduler of the test's own: its own ServerRoot, spool and socket
// in a folder, queues whose device is a file. Nothing of the machine's own
// CUPS is read or changed, and nothing is reached beyond the socket.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "program_process.h"

namespace testsupport {

class PrivateCups {
 public:
  // Why a private scheduler cannot run here (cupsd must run as root), or
  // nullopt when it can.
  static std::optional<std::string> unavailable();

  // Starts cupsd with its files in `folder` (created) and waits until it
  // answers; throws when it does not.
  explicit PrivateCups(std::filesystem::path folder);
  // Stops the scheduler it started.
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // The value of CUPS_SERVER for clients of this scheduler.
  std::string server() const { return (folder_ / "cups.sock").string(); }
  // Adds a queue with the PPD that writes each job to output(name).
  void add_queue(const std::string& name, const std::filesystem::path& ppd) const;
  void set_default(const std::string& name) const;
  // Stops the queue (cupsdisable), or makes it refuse new jobs (cupsreject),
  // with `reason` as its state message.
  void stop_queue(const std::string& name, const std::string& reason) const;
  void reject_jobs(const std::string& name, const std::string& reason) const;
  std::filesystem::path output(const std::string& name) const { return folder_ / "out" / (name + ".pdf"); }
  // Waits until the scheduler has no pending job; false after `seconds`.
  bool wait_until_idle(double seconds) const;

 private:
  std::filesystem::path folder_;
  ChildProcess pid_{};

  void run_client(const std::string& command) const;
};

}  // namespace testsupport
