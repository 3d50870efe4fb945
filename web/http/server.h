// The HTTP service: the route table, the frame rules every route shares
// (values, errors, cross-origin answers, the log-in gate) and the listener.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/http/call.h"

namespace web {

// Limits of the frame.
inline constexpr size_t MAX_BODY_BYTES = 64u << 20;  // answered with 413 beyond
inline constexpr size_t MAX_PATH_LENGTH = 2048;      // answered with 414 beyond
// A burst of a few hundred connections at once must not lose SYNs: a lost
// one is retried only after a second, and a page waits that long.
inline constexpr int LISTEN_BACKLOG = 1024;
inline constexpr time_t KEEP_ALIVE_SECONDS = 5;
inline constexpr size_t KEEP_ALIVE_MAX_REQUESTS = 100;
inline constexpr time_t READ_TIMEOUT_SECONDS = 10;
inline constexpr time_t WRITE_TIMEOUT_SECONDS = 10;
inline constexpr int DEFAULT_PORT = 5000;

using Handler = std::function<void(Call&)>;

// Counts a request body against MAX_BODY_BYTES as it is read: the library
// checks its payload limit only for bodies with a Content-Length, so a
// chunked body would otherwise grow without end. A declared length over the
// bound throws HttpError(413) at once.
class BodyBound {
 public:
  explicit BodyBound(const httplib::Request& req);
  // Adds n bytes; false once the bound is passed (stop reading then).
  bool add(size_t n);
  bool exceeded() const { return total_ > MAX_BODY_BYTES; }

 private:
  size_t total_ = 0;
};

struct Route {
  std::string pattern;               // an anchored regular expression on the decoded path
  std::vector<std::string> methods;  // "GET" and/or "POST"; HEAD and OPTIONS follow
  bool login_required = false;       // the log-in gate
  bool cross_domain = false;         // allow_cross_domain's three headers
  Handler handler;
  bool streams_body = false;         // the handler reads the body through Call::reader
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
  // True once bind() has succeeded: connections are accepted from then on.
  bool ready() const { return ready_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<bool> ready_{false};
  std::atomic<bool> listening_{false};
  std::atomic<bool> stopped_{false};
};

// Reads the session cookie of a request (no session when absent or forged).
Session load_session(const httplib::Request& req, const std::string& secret_key);

}  // namespace web
