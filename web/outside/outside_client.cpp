/*
 * Makes one HTTP call with a client of its own and returns the whole answer in memory.
 * outside_get() and outside_post() only fill in the request; send_call() splits the URL, sets up
 * the client, sends, and turns each failure into an exception. No state is kept between calls.
 */
#include "web/outside/outside_client.h"

#include <httplib.h>

#include <cstdint>
#include <stdexcept>

#include "web/outside/certificate_store.h"
#include "web/outside/sigpipe.h"
#include "web/outside/watchdog.h"

namespace web {

namespace {

OutsideAnswer send_call(const Settings& settings, const std::string& url, httplib::Request& req,
                        std::chrono::milliseconds deadline) {
  // Fixed before the URL is split and the client set up, so that this time counts against the
  // deadline too.
  auto until = std::chrono::steady_clock::now() + deadline;
  OutsideUrl split = split_url(url);
  httplib::Client client(split.origin);
  if (!client.is_valid()) throw std::runtime_error("cannot make a client for " + split.origin);
  verify_in_handshake(client, settings, split.host);
  client.set_url_encode(false);  // the target is encoded already
  client.set_keep_alive(false);
  // A redirect comes back to the caller as an ordinary answer with its 3xx status.
  client.set_follow_location(false);
  auto sec = std::chrono::duration_cast<std::chrono::seconds>(deadline);
  // The part below a second: 2500 ms gives sec 2 and usec 500000. These timeouts bound single
  // waits, which a slow trickle of bytes could renew again and again; the watchdog bounds the
  // whole call.
  auto usec = std::chrono::duration_cast<std::chrono::microseconds>(deadline - sec);
  client.set_connection_timeout(sec.count(), usec.count());
  client.set_read_timeout(sec.count(), usec.count());
  client.set_write_timeout(sec.count(), usec.count());

  OutsideAnswer answer;
  bool too_large = false;
  req.path = split.target;
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    // Tested before appending, so the body never grows past the bound. Returning false makes
    // send() fail, and the flag tells that failure from a network error.
    if (answer.body.size() + n > OUTSIDE_MAX_BODY) {
      too_large = true;
      return false;
    }
    answer.body.append(data, n);
    return true;
  };

  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  bool ok;
  {
    SigpipeBlock quiet;
    Watchdog watchdog(client, until);
    ok = client.send(req, res, error);
    // Asked before too_large and ok are looked at, so a missed deadline is the error reported.
    if (watchdog.finish()) throw std::runtime_error("no answer within the deadline from " + split.origin);
  }
  if (too_large) throw std::runtime_error("answer too large from " + split.origin);
  if (!ok) throw std::runtime_error("outside call to " + split.origin + " failed: " + httplib::to_string(error));
  answer.status = res.status;
  answer.content_type = res.get_header_value("Content-Type");
  return answer;
}

}  // namespace

OutsideAnswer outside_get(const Settings& settings, const std::string& url, std::chrono::milliseconds deadline) {
  httplib::Request req;
  req.method = "GET";
  return send_call(settings, url, req, deadline);
}

OutsideAnswer outside_post(const Settings& settings, const std::string& url, const FormFields& fields,
                           std::chrono::milliseconds deadline) {
  httplib::Request req;
  req.method = "POST";
  if (!fields.empty()) {
    req.body = form_encode(fields);
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
  }
  return send_call(settings, url, req, deadline);
}

}  // namespace web
