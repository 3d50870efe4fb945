// A scripted outside service on a loopback port: records every request and
// answers with the status and body the test set, optionally after a stall.
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace testsupport {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  std::string content_type;       // empty when the header is absent
  std::string content_length;     // empty when the header is absent
};

class FakeOutside {
 public:
  enum class Scheme { http, https };
  // https: serves a certificate for 127.0.0.1 made for this instance;
  // ca_file() is what a client must trust.
  explicit FakeOutside(Scheme scheme = Scheme::http);
  ~FakeOutside();
  FakeOutside(const FakeOutside&) = delete;
  FakeOutside& operator=(const FakeOutside&) = delete;

  // "127.0.0.1:port", as a host setting takes it.
  std::string host() const;
  // What every request is answered with from now on.
  void answer(int status, const std::string& body, std::chrono::milliseconds stall = {});
  std::vector<SeenRequest> seen() const;
  std::string ca_file() const { return ca_file_; }

 private:
  std::optional<TempFolder> folder_;  // https only: the certificate
  std::string ca_file_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex m_;
  int status_ = 200;
  std::string body_;
  std::chrono::milliseconds stall_{0};
  std::vector<SeenRequest> seen_;
};

}  // namespace testsupport
