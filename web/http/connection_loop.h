// The connections of the HTTP service, all on one thread: accepting them,
// waiting for their requests, reading each request's line, headers and the
// first part of its body, and writing the answers. A connection that waits
// or sends slowly holds a few hundred bytes and no thread. A request whose
// head and body (or its first BODY_READ_AHEAD bytes) are in goes to a handler
// thread of a bounded pool; that thread reads the rest of a larger body as it
// arrives, at the pace server.h sets.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include "web/http/body_input.h"
#include "web/http/request_head.h"

namespace web {

class ConnectionLoop {
 public:
  struct Hooks {
    // How many bytes of a request's body to read before it is handed over:
    // 0 for none (no body, or one refused unread).
    std::function<size_t(const RequestHead&)> read_ahead;
    // Serves one request read from `stream`; false when the connection is
    // to be closed. `last` says it is the connection's last request; the
    // hook sets `close` when the answer ends the connection.
    std::function<bool(BodyInput& stream, bool last, bool& close)> serve;
  };

  explicit ConnectionLoop(Hooks hooks);
  ~ConnectionLoop();

  // The listening socket; the port bound (0 when none could be had). Port 0
  // picks a free one.
  int bind(const std::string& host, int port);
  socket_t listening_socket();
  // Serves until stop(), on the calling thread.
  void run();
  // From any thread; run() returns soon after.
  void stop();
  // Connections held at once at most: beyond it the one idle longest is
  // closed, or, when none is idle, new ones wait in the listen backlog.
  size_t max_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
