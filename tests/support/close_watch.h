// Counts the files of one folder that are closed, after writing and after
// reading only (Linux's inotify), to see that a file is not read back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace testsupport {

class CloseWatch {
 public:
  // Why such a watch cannot be had here, or nullopt.
  static std::optional<std::string> unavailable();
  explicit CloseWatch(const std::filesystem::path& folder);
  ~CloseWatch();
  CloseWatch(const CloseWatch&) = delete;
  CloseWatch& operator=(const CloseWatch&) = delete;
  // The files closed since the last call: {after writing, after reading only}.
  std::pair<int, int> closed();

 private:
  int watch_ = -1;
};

}  // namespace testsupport
