// Kept connections to the outside services: a few idle connections per
// origin (scheme, host, port) and trust settings, each back in the pool only
// after a complete answer, dropped once idle for `idle` or closed by the
// server. A new TLS connection resumes the origin's last session, which
// skips most of the handshake. A call that fails on a kept connection
// before its answer began is sent once more on a fresh one: the server may
// have closed the connection just as the call went out.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/settings.h"
#include "outside/outside_client.h"

namespace web {

inline constexpr std::chrono::seconds OUTSIDE_IDLE{30};
// Idle connections kept per origin; more calls at once each get their own.
inline constexpr size_t OUTSIDE_KEPT_PER_ORIGIN = 4;

class OutsidePool {
 public:
  explicit OutsidePool(std::chrono::milliseconds idle = OUTSIDE_IDLE);
  ~OutsidePool();
  OutsidePool(const OutsidePool&) = delete;
  OutsidePool& operator=(const OutsidePool&) = delete;

  // Sends `req` (method, headers, body; its path is set here) to the
  // absolute URL. Failures as outside_get.
  OutsideAnswer send(const Settings& settings, const std::string& url, httplib::Request& req,
                     std::chrono::milliseconds deadline);

  // One origin with the trust it was verified under: its idle connections
  // and its last TLS session.
  struct Origin;

 private:
  std::chrono::milliseconds idle_;
  std::mutex m_;  // never held while talking to a server
  std::map<std::string, std::unique_ptr<Origin>> origins_;

  struct Taken;
  Taken take(const Settings& settings, const std::string& origin, const std::string& host);
  void give_back(Origin& origin, std::unique_ptr<httplib::Client> client);
};

}  // namespace web
