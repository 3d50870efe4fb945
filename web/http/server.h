// The HTTP service: the route table, the request pipeline every route shares
// (values, errors, cross-origin answers, the log-in gate) and the listener.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/http/call.h"

namespace web {

// Limits of the pipeline.
// A body beyond its route's bound (Route::max_body) is answered with 413:
// small forms everywhere but on the routes that take a picture or a file.
inline constexpr size_t MAX_FORM_BODY_BYTES = 16u << 10;
inline constexpr size_t MAX_BODY_BYTES = 64u << 20;
inline constexpr size_t MAX_PATH_LENGTH = 2048;      // answered with 414 beyond
// A burst of a few hundred connections at once must not lose SYNs: a lost
// one is retried only after a second, and a page waits that long.
inline constexpr int LISTEN_BACKLOG = 1024;
inline constexpr time_t KEEP_ALIVE_SECONDS = 5;
inline constexpr size_t KEEP_ALIVE_MAX_REQUESTS = 100;
inline constexpr time_t READ_TIMEOUT_SECONDS = 10;
// Connections wait and send on one thread (web/http/connection_loop.h), a
// few hundred bytes each while idle. Beyond this many at once (or fewer, as
// the process's open-file limit allows) the one that has waited longest for
// its next request is closed; when none waits, new connections wait in the
// listen backlog until one ends.
inline constexpr size_t MAX_CONNECTIONS = 4096;
// Complete requests are served by this many threads. A body is read on the
// connections' thread up to BODY_READ_AHEAD bytes, which every small form
// fits; a handler thread reads the rest of a larger one as it arrives, and
// while it waits for it (or for a slow reader of its answer, or for its turn
// among the log-in attempts) another thread takes its place, up to
// MOST_HANDLER_THREADS in all: as many as the connections once had threads.
// A thread so added ends after HANDLER_IDLE_SECONDS without work.
inline constexpr size_t HANDLER_THREADS = 32;
inline constexpr size_t MOST_HANDLER_THREADS = 16 * HANDLER_THREADS;
inline constexpr int HANDLER_IDLE_SECONDS = 60;
inline constexpr size_t BODY_READ_AHEAD = 16u << 10;
// Beyond this many from one address a new one is answered 503 at once, so
// that one client cannot take the whole of MAX_CONNECTIONS. A browser opens
// about six per host.
inline constexpr size_t MAX_CONNECTIONS_PER_ADDRESS = 64;
// A request's line and headers must arrive whole within this, or it is
// answered 400 and the connection is closed.
inline constexpr std::chrono::seconds HEADER_DEADLINE{10};
// A body must come at BODY_MIN_BYTES_PER_SECOND on average once its first
// BODY_RATE_GRACE is over, and whole within BODY_DEADLINE, or the connection
// is closed: a client sending a byte every few seconds would otherwise hold
// its connection, and what its body holds, for as long as it likes. A phone
// on the shop's Wi-Fi sends its picture far faster.
inline constexpr std::chrono::seconds BODY_RATE_GRACE{10};
inline constexpr size_t BODY_MIN_BYTES_PER_SECOND = 4096;
inline constexpr std::chrono::seconds BODY_DEADLINE{120};
inline constexpr time_t WRITE_TIMEOUT_SECONDS = 10;
// The memory that bodies held at once may take, across connections, so that
// many large bodies together cannot exhaust the machine. A body that finds
// no room waits for others to end, as long as a stalled client is waited
// for, and is then answered with 503: a phone's picture is read well within
// that, and a busy service tells the rest to come back rather than keep
// threads waiting without end.
inline constexpr size_t MAX_BODIES_IN_FLIGHT_BYTES = 256u << 20;
inline constexpr std::chrono::seconds BODY_MEMORY_WAIT{READ_TIMEOUT_SECONDS};
// The freed memory of requests goes back to the system once no request has
// ended for this long (release_free_memory).
inline constexpr std::chrono::seconds MEMORY_RELEASE_QUIET{3};
inline constexpr int DEFAULT_PORT = 5000;

using Handler = std::function<void(Call&)>;

// A line of the route table. The table names its fields, so that a line
// reads as what it is: {.pattern = "/manage", .methods = GET,
// .login_required = true, .handler = manage}.
struct Route {
  std::string pattern;               // an anchored regular expression on the decoded path
  std::vector<std::string> methods;  // "GET" and/or "POST"; HEAD and OPTIONS follow
  bool login_required = false;       // the log-in gate
  bool cross_domain = false;         // allow_cross_domain's three headers
  Handler handler;
  bool streams_body = false;         // the handler reads the body through Call::reader
  size_t max_body = MAX_FORM_BODY_BYTES;  // answered with 413 beyond
};

class WebServer {
 public:
  WebServer(Service& svc, std::vector<Route> routes);
  ~WebServer();

  // Binds the listening socket; false when the port cannot be had. Port 0
  // picks a free one (see port()).
  bool bind(const std::string& host, int port);
  int port() const { return port_; }
  // Serves until stop(); call after bind(), on the service thread.
  void listen();
  void stop();
  // Serves the requests in `input` as if a connection had sent them, and
  // returns the answers' bytes; no socket, no bind. For the fuzzers.
  std::string serve_bytes(const std::string& input);
  // True once bind() has succeeded: connections are accepted from then on.
  bool ready() const { return ready_; }
  // Connections held at once at most (MAX_CONNECTIONS or the open-file
  // limit's share).
  size_t max_connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stopped_{false};
};

// Reads the session cookie of a request (no session when absent or forged).
Session load_session(const httplib::Request& req, const std::string& secret_key);

}  // namespace web
