// The stand-in outside services (tools/standin) as a child process on free
// loopback ports, with the test CA's server certificate; stopped with the
// object.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "program_process.h"
#include "test_ca.h"

namespace testsupport {

inline constexpr const char* TEST_BLT_KEY = "12345678";

class StandinProcess {
 public:
  // Serves `data` (e.g. data/model/<file>.plt); encrypted cut files are made
  // with `blt_key`. The https side shows the server certificate of `ca`
  // (default: test_ca()).
  explicit StandinProcess(const std::filesystem::path& data, const std::string& blt_key = TEST_BLT_KEY,
                          const TestCa* ca = nullptr);
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  int http_port() const { return http_port_; }
  int https_port() const { return https_port_; }
  // "127.0.0.1:<port>", as the host settings take it.
  std::string http_host() const { return "127.0.0.1:" + std::to_string(http_port_); }
  std::string https_host() const { return "127.0.0.1:" + std::to_string(https_port_); }

  // Every request the stand-in has had (see standin::RequestLog), oldest
  // first; `clear` forgets them afterwards.
  nlohmann::json requests(bool clear = false) const;

 private:
  ChildProcess child_{};
  int http_port_ = 0;
  int https_port_ = 0;
};

}  // namespace testsupport
