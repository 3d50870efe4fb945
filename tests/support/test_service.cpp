/*
 * Runs the real HTTP server on a thread of its own over the test's program folder, and collects
 * its events under a mutex, so that a test can read them while more arrive.
 */
#include "test_service.h"

#include <stdexcept>

#include "base/language.h"
#include "shop/language_choice.h"
#include "store/database.h"
#include "web/http/gate.h"
#include "web/http/session.h"
#include "web/routes/routes.h"

namespace testsupport {

void RecordingEvents::addLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_);
  lines_.push_back(text);
}

std::vector<std::string> RecordingEvents::lines() const {
  std::lock_guard<std::mutex> lock(m_);
  return lines_;
}

TestService::TestService(std::function<void(web::Service&)> configure, std::optional<std::vector<web::Route>> routes) {
  svc.root = folder.root();
  svc.events = &events;
  svc.settings.secret_key = TEST_SECRET;
  // Runs after the defaults, so that it can replace them, and before the language and templates
  // are loaded from what `svc` then says.
  if (configure) configure(svc);
  language::load(svc.database());
  svc.templates.load(svc.path(web::TEMPLATE_FOLDER));
  server_ = std::make_unique<web::WebServer>(svc, routes ? std::move(*routes) : web::route_table());
  // Port 0 lets the system choose a free port. Binding before the thread starts means that a
  // failure throws with no thread left to join.
  if (!server_->bind("127.0.0.1", 0)) throw std::runtime_error("cannot bind a loopback port");
  svc.port = server_->port();
  thread_ = std::thread([this] { server_->listen(); });
}

TestService::~TestService() {
  server_->stop();
  thread_.join();
}

httplib::Client TestService::client() const {
  httplib::Client c("127.0.0.1", port());
  c.set_read_timeout(30, 0);
  return c;
}

std::string TestService::session_cookie(const std::string& name) const {
  web::Session s;
  // Logs in without a request; a name with no stored session generation gets 0.
  web::log_in(s, name, store::read_session_generation(svc.database(), name).value_or(0), web::now_seconds(svc));
  return std::string(web::SESSION_COOKIE) + "=" + web::encode_session(s, svc.settings.secret_key);
}

}  // namespace testsupport
