#include "web/http/server.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "base/after_quiet.h"
#include "base/log_text.h"
#include "base/platform.h"
#include "web/http/body.h"
#include "web/http/connection_loop.h"
#include "web/http/content_range.h"
#include "web/http/gate.h"
#include "web/http/http_error.h"

namespace web {

namespace {

// A request's bytes in, the answer's bytes out: the whole pipeline without a
// socket, for the fuzzers.
class MemoryStream : public BodyInput {
 public:
  explicit MemoryStream(const std::string& input) : input_(input) {}
  bool is_readable() const override { return position_ < input_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size = std::min(size, input_.size() - position_);
    std::memcpy(ptr, input_.data() + position_, size);
    position_ += size;
    return static_cast<ssize_t>(size);
  }
  ssize_t read_into(std::string& to, size_t most) override {
    if (position_ == input_.size()) return -1;
    most = std::min(most, input_.size() - position_);
    to.append(input_, position_, most);
    position_ += most;
    return static_cast<ssize_t>(most);
  }
  ssize_t write(const char* ptr, size_t size) override {
    output.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "192.0.2.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "192.0.2.2";
    port = DEFAULT_PORT;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  std::string output;

 private:
  const std::string& input_;
  size_t position_ = 0;
};

// Set by the post-routing handler when the answer on this thread ends its
// connection (a refused body is left unread, say).
thread_local bool answer_closes = false;
// The input of the request being served on this thread.
thread_local BodyInput* serving = nullptr;

// The library's parsing of a request and writing of its answer, on streams
// of our own: the connection loop's (connection_loop.h) or one in memory.
class HttpServer : public httplib::Server {
 public:
  // The library writes a streamed answer only while its listening socket is
  // set; the connection loop's stands in for it, until the service stops.
  void listening_on(socket_t sock) { svr_sock_ = sock; }

  bool serve(BodyInput& stream, bool last, bool& closed) {
    answer_closes = false;
    serving = &stream;
    bool ok = process_request(stream, last, closed, nullptr);
    serving = nullptr;
    closed = closed || answer_closes;
    return ok;
  }

  std::string serve_bytes(const std::string& input) {
    MemoryStream stream(input);
    for (size_t left = keep_alive_max_count_; left > 0 && stream.is_readable(); --left) {
      bool closed = false;
      if (!serve(stream, left == 1, closed) || closed) break;
    }
    return stream.output;
  }
};

const char* status_text(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request-URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

// The generic answer of a failed request; never the failure's own text.
void generic_error(httplib::Response& res, int status) {
  res.status = status;
  std::string text = std::to_string(status) + " " + status_text(status);
  res.set_content("<!doctype html>\n<title>" + text + "</title>\n<h1>" + text + "</h1>\n", TEXT_TYPE);
}

void allow_cross_domain(httplib::Response& res) {
  res.headers.erase("Access-Control-Allow-Origin");
  res.set_header("Access-Control-Allow-Origin", "*");
  res.set_header("Access-Control-Allow-Methods", "PUT,GET,POST,DELETE");
  res.set_header("Access-Control-Allow-Headers", "Referer,Accept,Origin,User-Agent");
}

bool takes(const Route& route, const std::string& method) {
  return std::find(route.methods.begin(), route.methods.end(), method) != route.methods.end();
}

std::string allow_header(const std::vector<std::string>& methods) {
  std::string allow;
  for (const auto& m : methods) allow += m + ", ";
  if (std::find(methods.begin(), methods.end(), "GET") != methods.end()) allow += "HEAD, ";
  return allow + "OPTIONS";
}

}  // namespace

Session load_session(const httplib::Request& req, const std::string& secret_key) {
  auto cookie = cookie_value(req.get_header_value("Cookie"), SESSION_COOKIE);
  if (!cookie) return {};
  auto s = decode_session(*cookie, secret_key);
  return s ? *s : Session{};
}

struct WebServer::Impl {
  Service& svc;
  std::vector<Route> routes;
  std::vector<std::regex> patterns;
  BodyBudget bodies{MAX_BODIES_IN_FLIGHT_BYTES};
  AfterQuiet memory_release{MEMORY_RELEASE_QUIET, release_free_memory};
  HttpServer http;
  ConnectionLoop loop{{[this](const RequestHead& head) { return read_ahead(head); },
                       [this](BodyInput& stream, bool last, bool& closed) {
                         return http.serve(stream, last, closed);
                       }}};

  Impl(Service& s, std::vector<Route> r) : svc(s), routes(std::move(r)) {
    for (const auto& route : routes) patterns.emplace_back(route.pattern);
  }

  const Route* route_for(const std::string& path) const {
    for (size_t i = 0; i < routes.size(); ++i)
      if (std::regex_match(path, patterns[i])) return &routes[i];
    return nullptr;
  }

  // The body the pre-routing handler below refuses unread is not read
  // ahead either.
  size_t read_ahead(const RequestHead& head) const {
    if (!head.content_length && !head.chunked) return 0;
    const Route* route = route_for(head.path);
    bool taken = head.method == "POST" && route && takes(*route, "POST");
    size_t limit = taken ? route->max_body : MAX_FORM_BODY_BYTES;
    if (head.chunked) return taken ? BODY_READ_AHEAD : 0;
    size_t declared = declared_length(*head.content_length);
    return declared > limit ? 0 : std::min(declared, BODY_READ_AHEAD);
  }

  void dispatch(const Route& route, const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader* reader) {
    // Before the call, so that the memory its body holds is given back only
    // once the call has let the body go.
    BodyBound bound(route.max_body, bodies, req.remote_addr);
    Call c{svc, req, res, {}, {}, {}, reader, {}, &bound, reader ? serving : nullptr};
    try {
      if (reader && !route.streams_body) read_body(c);
      c.session = load_session(req, svc.settings.secret_key);
      if (!route.login_required || pass_gate(c)) route.handler(c);
    } catch (const HttpError& e) {
      if (e.status >= 500) spdlog::error("{} {}: {}", req.method, log_text(req.path), log_text(e.what()));
      res.headers.clear();
      generic_error(res, e.status);
      for (const auto& [name, value] : e.headers) res.set_header(name, value);
      // The rest of the body is left unread.
      if (e.status == 413 || e.status == 503) res.set_header("Connection", "close");
    } catch (const std::exception& e) {
      spdlog::error("{} {}: {}", req.method, log_text(req.path), log_text(e.what()));
      res.headers.clear();
      generic_error(res, 500);
    }
    if (c.session.changed && !svc.settings.secret_key.empty() && may_set_cookie(req))
      res.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + encode_session(c.session, svc.settings.secret_key) +
                                       "; Path=/; HttpOnly; SameSite=Lax");
    if (route.cross_domain) allow_cross_domain(res);
    else if (!res.has_header("Access-Control-Allow-Origin")) res.set_header("Access-Control-Allow-Origin", "*");
    memory_release.poke();
  }

  void install() {
    http.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
    http.set_keep_alive_max_count(KEEP_ALIVE_MAX_REQUESTS);
    http.set_read_timeout(READ_TIMEOUT_SECONDS);
    http.set_write_timeout(WRITE_TIMEOUT_SECONDS);
    http.set_payload_max_length(MAX_BODY_BYTES);
    http.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    // After the library has cut a ranged body (see content_range.h).
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.has_header("Content-Range"))
        if (auto fixed = corrected_content_range(res.get_header_value("Content-Range"), res.status)) {
          res.headers.erase("Content-Range");
          res.set_header("Content-Range", *fixed);
        }
      common_headers(res);
      if (res.get_header_value("Connection") == "close") answer_closes = true;
    });

    for (const auto& route : routes) {
      for (const auto& method : route.methods) {
        if (method == "GET") {
          http.Get(route.pattern, [this, &route](const httplib::Request& req, httplib::Response& res) {
            dispatch(route, req, res, nullptr);
          });
        } else if (method == "POST") {
          http.Post(route.pattern, [this, &route](const httplib::Request& req, httplib::Response& res,
                                                  const httplib::ContentReader& reader) {
            dispatch(route, req, res, &reader);
          });
        }
      }
    }

    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      using R = httplib::Server::HandlerResponse;
      if (req.path.size() > MAX_PATH_LENGTH) {
        generic_error(res, 414);
        return R::Handled;
      }
      // Many ranges in one header make the library answer many copies of a
      // body; nothing here needs more than one.
      if (req.get_header_value("Range").find(',') != std::string::npos) {
        generic_error(res, 416);
        return R::Handled;
      }
      // A body is read through our bounded reader only for a POST that its
      // route takes; any other the library reads whole before answering, so
      // it must be small and of declared length. Refused here, before any of
      // it is read.
      if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
        const Route* route = route_for(req.path);
        bool taken = req.method == "POST" && route && takes(*route, "POST");
        size_t limit = taken ? route->max_body : MAX_FORM_BODY_BYTES;
        if ((!taken && req.has_header("Transfer-Encoding")) || declared_length(req) > limit) {
          generic_error(res, 413);
          res.set_header("Connection", "close");
          return R::Handled;
        }
      }
      if (req.method == "OPTIONS") {
        const Route* route = route_for(req.path);
        if (!route) {
          generic_error(res, 404);
          return R::Handled;
        }
        res.status = 200;
        res.set_header("Allow", allow_header(route->methods));
        res.set_header("Access-Control-Allow-Methods", "DELETE, GET, HEAD, OPTIONS, PATCH, POST, PUT");
        if (req.has_header("Access-Control-Request-Headers"))
          res.set_header("Access-Control-Allow-Headers", req.get_header_value("Access-Control-Request-Headers"));
        return R::Handled;
      }
      return R::Unhandled;
    });

    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
          // The library would cut an error page to the range asked of what
          // was wanted (and a refused multi-range one to many). The request
          // is the library's own non-const object, handed over as const.
          const_cast<httplib::Request&>(req).ranges.clear();
          if (res.status == 404 || res.status == 400) {
            const Route* route = route_for(req.path);
            std::string method = req.method == "HEAD" ? "GET" : req.method;
            if (route && !takes(*route, method)) {
              generic_error(res, 405);
              res.set_header("Allow", allow_header(route->methods));
              return httplib::Server::HandlerResponse::Handled;
            }
          }
          if (res.body.empty()) generic_error(res, res.status);
          return httplib::Server::HandlerResponse::Handled;
        }));

    // By default the exception's text would go out in a header.
    http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        spdlog::error("{} {}: {}", req.method, log_text(req.path), log_text(e.what()));
      } catch (...) {
      }
      res.headers.clear();
      generic_error(res, 500);
    });
  }
};

WebServer::WebServer(Service& svc, std::vector<Route> routes)
    : impl_(std::make_unique<Impl>(svc, std::move(routes))) {
  impl_->install();
}

WebServer::~WebServer() { stop(); }

bool WebServer::bind(const std::string& host, int port) {
  port_ = impl_->loop.bind(host, port);
  if (port_ <= 0) return false;
  impl_->http.listening_on(impl_->loop.listening_socket());
  ready_ = true;
  return true;
}

void WebServer::listen() {
  if (!stopped_) impl_->loop.run();
}

std::string WebServer::serve_bytes(const std::string& input) { return impl_->http.serve_bytes(input); }

void WebServer::stop() {
  stopped_ = true;
  impl_->http.listening_on(INVALID_SOCKET);
  impl_->loop.stop();
}

size_t WebServer::max_connections() const { return impl_->loop.max_connections(); }

}  // namespace web
