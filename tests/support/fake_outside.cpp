/*
 * Runs an HTTP or HTTPS server on its own thread and lets a test script its answers. One handler
 * serves GET and POST on any path: it records the request, then replies with the current status
 * and body. The handler and the test's calls meet only in the members guarded by `m_`.
 */
#include "fake_outside.h"

#include <stdexcept>

#include "tools/standin/certificate.h"

namespace testsupport {

FakeOutside::FakeOutside(Scheme scheme) {
  if (scheme == Scheme::https) {
    folder_.emplace("corvanta-fake-tls");
    standin::Certificate cert = standin::make_certificate(*folder_);
    ca_file_ = cert.cert.string();
    server_ = std::make_unique<httplib::SSLServer>(cert.cert.string().c_str(), cert.key.string().c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    std::chrono::milliseconds stall;
    {
      std::lock_guard<std::mutex> lock(m_);
      // The request is recorded before any stall, so seen() shows it while its answer is still
      // held back.
      seen_.push_back({req.method, req.path, req.body,
                       req.has_header("Content-Type") ? req.get_header_value("Content-Type") : "",
                       req.has_header("Content-Length") ? req.get_header_value("Content-Length") : ""});
      res.status = status_;
      res.set_content(body_, "application/octet-stream");
      // Copied under the lock so that the sleep runs without it; otherwise answer() and seen()
      // would block for the whole stall.
      stall = stall_;
    }
    if (stall.count() > 0) std::this_thread::sleep_for(stall);
  };
  // The program keeps its outside connections for the whole test program,
  // and stopping waits for each kept connection's idle time to pass.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  // Binding here rather than on the thread means host() has its port once the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeOutside::~FakeOutside() {
  // stop() makes listen_after_bind() return; without it the join would wait forever.
  server_->stop();
  thread_.join();
}

std::string FakeOutside::host() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeOutside::answer(int status, const std::string& body, std::chrono::milliseconds stall) {
  std::lock_guard<std::mutex> lock(m_);
  status_ = status;
  body_ = body;
  stall_ = stall;
}

std::vector<SeenRequest> FakeOutside::seen() const {
  std::lock_guard<std::mutex> lock(m_);
  return seen_;
}

}  // namespace testsupport
