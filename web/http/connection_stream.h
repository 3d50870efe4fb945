// One connection's socket as the HTTP library reads and writes it, with a
// deadline for the whole of a request's headers: the library's read time-out
// applies to each read alone, so a client sending a header line every few
// seconds would hold its connection, and a thread, for ever.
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
  void expect_headers(Clock::time_point deadline) { header_deadline_ = deadline; }
  // Its headers are in: the body is read under the read time-out alone.
  void headers_read() { header_deadline_.reset(); }
  // True once a read has failed because the headers came too slowly; the
  // connection is to be closed then.
  bool header_deadline_missed() const { return missed_; }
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
  // How long a read may wait now; zero once the header deadline has passed.
  int read_wait_ms() const;

  socket_t sock_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::optional<Clock::time_point> header_deadline_;
  bool missed_ = false;
  // The library reads request lines a byte at a time.
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace web
