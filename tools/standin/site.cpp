/*
 * Wraps an HTTP server so that requests are logged before they are answered, and supplies the
 * file, delay and control answers its routes use. A request first clears the thread's `taken`
 * flag, then either a wrapped route sets it and records the request, or the error handler finds it
 * unset and records the request there. The log sits in the shared Context and locks itself, since
 * server threads write to it concurrently.
 */
#include <nlohmann/json.hpp>
#include <thread>

#include "standin.h"
#include "web/http/files.h"

namespace standin {

namespace {
// Set when a route took the request, so the error handler records only the
// requests no route took. One thread serves one request at a time.
thread_local bool taken = false;

Recorded from_request(const std::string& server, const httplib::Request& req) {
  return {
      server,  req.method, req.target, req.path, req.get_header_value("Content-Type"), req.has_header("Content-Length"),
      req.body};
}
}  // namespace

void RequestLog::record(Recorded r) {
  std::lock_guard<std::mutex> lock(m_);
  entries_.push_back(std::move(r));
}

std::string RequestLog::json() const {
  std::lock_guard<std::mutex> lock(m_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : entries_)
    list.push_back({{"server", r.server},
                    {"method", r.method},
                    {"target", r.target},
                    {"path", r.path},
                    {"content_type", r.content_type},
                    {"has_content_length", r.has_content_length},
                    {"body", r.body}});
  // Bodies may hold bytes that are not UTF-8; dump would throw on them by default, so they are
  // written as the replacement character instead.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void RequestLog::clear() {
  std::lock_guard<std::mutex> lock(m_);
  entries_.clear();
}

// The handlers set here and in recorded() keep `this`, so the Site must stay at its address for as
// long as the server handles requests.
Site::Site(httplib::Server& server, std::string name_, Context& ctx_)
    : ctx(ctx_), name(std::move(name_)), server_(server) {
  server_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    // Server threads are reused, so a flag left over from an earlier request would hide an
    // unrouted one from the log.
    taken = false;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.set_error_handler([this](const httplib::Request& req, httplib::Response&) {
    // The error handler also runs when a route itself answers with an error, such as the 404 of
    // send_data_file. That request is already in the log, and the flag prevents a second entry.
    if (!taken) ctx.log.record(from_request(name, req));
  });
}

httplib::Server::Handler Site::recorded(httplib::Server::Handler handler) {
  return [this, handler](const httplib::Request& req, httplib::Response& res) {
    taken = true;
    // Control paths such as /__requests stay out of the log, so reading it does not change what a
    // test counts.
    if (req.path.rfind("/__", 0) != 0) ctx.log.record(from_request(name, req));
    handler(req, res);
  };
}

void Site::get(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Get(pattern, recorded(std::move(handler)));
}

void Site::post(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Post(pattern, recorded(std::move(handler)));
}

bool send_data_file(Context& ctx, const std::string& relative, httplib::Response& res) {
  std::string name = relative;
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  // `name` has lost its leading slashes by now: an absolute path joined to a folder would replace
  // the folder.
  auto path = web::inside_folder(ctx.data, name, true);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) {
    res.status = 404;
    return false;
  }
  res.set_content(web::read_file(*path), web::content_type_for(name));
  return true;
}

namespace {
constexpr auto FAULT_TICK = std::chrono::milliseconds(50);
constexpr auto STALL_FOR = std::chrono::seconds(30);
constexpr auto TRICKLE_EVERY = std::chrono::milliseconds(100);
// 300 bytes at one per 100 ms make 30 seconds, the same length as STALL_FOR.
constexpr int TRICKLE_BYTES = 300;
}  // namespace

// Holds the server thread for up to 30 seconds, sleeping in 50 ms ticks so that setting
// ctx.stopping ends the wait soon.
void stall(Context& ctx, httplib::Response& res) {
  auto until = std::chrono::steady_clock::now() + STALL_FOR;
  while (!ctx.stopping && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(FAULT_TICK);
  res.set_content("late", "text/plain");
}

void trickle(Context& ctx, httplib::Response& res) {
  // Each byte arrives well within any per-read time-out; the whole answer
  // takes half a minute.
  res.set_chunked_content_provider("text/plain", [&ctx](size_t offset, httplib::DataSink& sink) {
    // Returning false on stopping breaks the answer off; after 300 bytes the result is true and
    // the answer ends normally.
    if (ctx.stopping || offset >= TRICKLE_BYTES) {
      sink.done();
      return !ctx.stopping;
    }
    std::this_thread::sleep_for(TRICKLE_EVERY);
    return sink.write("x", 1);
  });
}

void add_control(Site& site) {
  Context& ctx = site.ctx;
  site.get("/__requests", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The list is put in the answer before it is cleared, so the caller still receives the entries
    // it removes.
    res.set_content(ctx.log.json(), "application/json");
    if (req.has_param("clear")) ctx.log.clear();
  });
  site.get("/__stall", [&ctx](const httplib::Request&, httplib::Response& res) { stall(ctx, res); });
  site.get("/__trickle", [&ctx](const httplib::Request&, httplib::Response& res) { trickle(ctx, res); });
}

}  // namespace standin
