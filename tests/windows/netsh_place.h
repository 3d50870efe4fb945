// wine's netsh does nothing: while a NetshPlace lives, the stand-in
// (netsh_standin.exe) takes its place in the system folder and in wine's
// load order, and writes the calls it gets to `log`.
#pragma once

#include <filesystem>

namespace winetest {

class NetshPlace {
 public:
  // `scratch` keeps wine's own netsh and the log.
  explicit NetshPlace(const std::filesystem::path& scratch);
  ~NetshPlace();
  NetshPlace(const NetshPlace&) = delete;
  NetshPlace& operator=(const NetshPlace&) = delete;

  const std::filesystem::path log;

 private:
  std::filesystem::path netsh_, kept_;
};

}  // namespace winetest
