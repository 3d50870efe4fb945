// Writing to a connection the peer has closed raises SIGPIPE on POSIX
// systems, which ends the process. Plain sockets can ask the kernel not to,
// but TLS writes cannot; so a thread that talks TLS holds SIGPIPE back while
// it does, and discards any that arrived (the write itself fails with EPIPE
// and the call reports it). Nothing to do on Windows.
#pragma once

namespace web {

class SigpipeBlock {
 public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  bool blocked_here_ = false;  // false when SIGPIPE was held back already
};

}  // namespace web
