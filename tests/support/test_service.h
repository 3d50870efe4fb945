// The real HTTP service on a loopback port, over a program folder of its own.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/event_sink.h"
#include "program_folder.h"
#include "web/http/server.h"
#include "web/http/service.h"

namespace testsupport {

inline constexpr const char* TEST_SECRET = "test-secret-key-0123456789abcdef";

// The outside-call deadline for tests whose calls over TLS must succeed: a
// service's first handshake has taken over half a second under wine. Tests
// of a stalled peer stall for longer than this.
inline constexpr std::chrono::milliseconds TLS_CALL_DEADLINE{3000};

class RecordingEvents : public EventSink {
 public:
  void addLine(const std::string& text) override;
  std::vector<std::string> lines() const;

 private:
  mutable std::mutex m_;
  std::vector<std::string> lines_;
};

class TestService {
 public:
  // `configure` may change settings before the service starts; `routes`
  // defaults to the program's route table.
  explicit TestService(std::function<void(web::Service&)> configure = {},
                       std::optional<std::vector<web::Route>> routes = std::nullopt);
  ~TestService();

  ProgramFolder folder;
  RecordingEvents events;
  web::Service svc;

  int port() const { return server_->port(); }
  size_t max_connections() const { return server_->max_connections(); }
  httplib::Client client() const;
  // A Cookie header value of a logged-in session for `name`.
  std::string session_cookie(const std::string& name = "admin") const;

 private:
  std::unique_ptr<web::WebServer> server_;
  std::thread thread_;
};

}  // namespace testsupport
