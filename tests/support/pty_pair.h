// A pseudo-terminal pair standing in for the plotter: the code under test
// opens name(), the test reads what arrives on the master side.
#pragma once

#ifndef _WIN32
#include <termios.h>
#endif

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

class PtyPair {
 public:
  // Why there are no pseudo-terminals here (Windows), or nullopt; a test
  // that needs one skips itself with this reason.
  static std::optional<std::string> unavailable();

  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The far end's device path, as a port name.
  const std::string& name() const { return name_; }
#ifndef _WIN32
  // The settings the code under test applied, read on the test's own
  // descriptor of the far end (which keeps the pty alive).
  termios settings() const;
#endif
  // The line's speed in bits per second, as the code under test set it.
  int speed() const;
  void set_speed(int bits_per_second);

  // Reads until `count` bytes have arrived or `wait` has passed.
  std::string read(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(5));
  // Everything that arrives within `wait`.
  std::string read_for(std::chrono::milliseconds wait);
  // Fills the pty's buffer from the far end's own side, so that the next
  // write by the code under test waits until the master reads; returns the
  // bytes it put in.
  size_t fill();
  // Closes the master: writes on the far end then fail.
  void hang_up();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

}  // namespace testsupport
