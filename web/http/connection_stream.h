// One connection's socket as the HTTP library reads and writes it, with a
// deadline for the whole of a request's headers and a pace for its body: the
// library's read time-out applies to each read alone, so a client sending a
// byte every few seconds would hold its connection, and a thread, for ever.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <optional>

namespace web {

class ConnectionStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionStream(socket_t sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
      : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  // A request begins: its headers must be read whole by `deadline`.
  void expect_headers(Clock::time_point deadline) {
    header_deadline_ = deadline;
    body_start_.reset();
  }
  // Its headers are in at `now`: its body must come at the pace that
  // server.h sets (BODY_MIN_BYTES_PER_SECOND after BODY_RATE_GRACE, whole
  // within BODY_DEADLINE).
  void headers_read(Clock::time_point now) {
    header_deadline_.reset();
    body_start_ = now;
    body_bytes_ = 0;
  }
  // True once a read has failed because the headers or the body came too
  // slowly; the connection is to be closed then.
  bool deadline_missed() const { return missed_; }
  // Bytes already read from the socket and not yet taken (a pipelined
  // request).
  bool has_buffered() const { return begin_ < end_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // How long a read may wait now; zero once a deadline has passed.
  int read_wait_ms() const;
  std::optional<Clock::time_point> deadline() const;
  // A read that took n bytes (or failed, n <= 0).
  ssize_t taken(ssize_t n);

  socket_t sock_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::optional<Clock::time_point> header_deadline_;
  std::optional<Clock::time_point> body_start_;
  size_t body_bytes_ = 0;
  bool missed_ = false;
  // The library reads request lines a byte at a time.
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace web
