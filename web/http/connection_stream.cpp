/*
 * Puts time limits around the reads and writes of one socket. A read is answered from a small
 * buffer first, and otherwise waits no longer than the current deadline allows. For a body that
 * deadline is worked out afresh from the bytes the caller has taken so far, so it moves on as they
 * are read.
 */
#include "web/http/connection_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "web/http/server.h"
#include "web/http/socket_io.h"

namespace web {

std::optional<ConnectionStream::Clock::time_point> ConnectionStream::deadline() const {
  if (header_deadline_) return header_deadline_;
  if (!body_start_) return std::nullopt;
  // Whole seconds and the remainder are converted apart, so the full byte count is not multiplied
  // by 1000. At a rate of 1000, 2500 bytes add 2000 + 500 ms.
  auto paced = *body_start_ + BODY_RATE_GRACE +
               std::chrono::milliseconds(body_bytes_ / BODY_MIN_BYTES_PER_SECOND * 1000 +
                                         body_bytes_ % BODY_MIN_BYTES_PER_SECOND * 1000 / BODY_MIN_BYTES_PER_SECOND);
  return std::min(paced, *body_start_ + BODY_DEADLINE);
}

int ConnectionStream::read_wait_ms() const {
  auto wait = read_timeout_;
  if (auto until = deadline()) {
    // Rounded up: 0.4 ms left waits 1 ms, not 0, which read() takes as no time left.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
  }
  return static_cast<int>(wait.count());
}

ssize_t ConnectionStream::taken(ssize_t n) {
  if (n > 0 && body_start_) body_bytes_ += static_cast<size_t>(n);
  return n;
}

bool ConnectionStream::is_readable() const { return has_buffered() || wait_readable(sock_, read_wait_ms()); }

bool ConnectionStream::is_writable() const {
  return wait_writable(sock_, static_cast<int>(write_timeout_.count()));
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  size = std::min<size_t>(size, std::numeric_limits<ssize_t>::max());
  if (has_buffered()) {
    size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return taken(static_cast<ssize_t>(n));
  }
  int wait = read_wait_ms();
  if (wait == 0 || !wait_readable(sock_, wait)) {
    // A wait ended by the read time-out alone, before the deadline, leaves missed_ unset.
    auto until = deadline();
    if (until && Clock::now() >= *until) missed_ = true;
    return -1;
  }
  if (size >= buffer_.size()) return taken(httplib::detail::read_socket(sock_, ptr, size, 0));
  // Asked for 1 byte with 300 waiting, this returns 1 and keeps 299 for later reads.
  ssize_t n = httplib::detail::read_socket(sock_, buffer_.data(), buffer_.size(), 0);
  if (n <= 0) return n;
  size_t got = std::min(size, static_cast<size_t>(n));
  std::memcpy(ptr, buffer_.data(), got);
  begin_ = got;
  end_ = static_cast<size_t>(n);
  return taken(static_cast<ssize_t>(got));
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  return send_some(sock_, ptr, size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  socket_address(sock_, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  socket_address(sock_, false, ip, port);
}

}  // namespace web
