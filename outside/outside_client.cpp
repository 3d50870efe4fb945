/*
 * Builds GET and form POST requests and sends them through one pool shared by the whole program,
 * so calls to the same service can reuse a connection.
 */
#include "outside/outside_client.h"

#include <httplib.h>

#include "outside/outside_pool.h"

namespace web {

namespace {

OutsidePool& pool() {
  // Built on the first call; the language makes that initialisation safe across threads.
  static OutsidePool p;
  return p;
}

}  // namespace

OutsideAnswer outside_get(const Settings& settings, const std::string& url, std::chrono::milliseconds deadline) {
  httplib::Request req;
  req.method = "GET";
  return pool().send(settings, url, req, deadline);
}

OutsideAnswer outside_post(const Settings& settings, const std::string& url, const FormFields& fields,
                           std::chrono::milliseconds deadline) {
  httplib::Request req;
  req.method = "POST";
  if (!fields.empty()) {
    req.body = form_encode(fields);
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
  }
  return pool().send(settings, url, req, deadline);
}

}  // namespace web
