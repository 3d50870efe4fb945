/*
 * Plays a serial device with a pty pair: the test holds the master and a descriptor of its own on
 * the slave, whose path the code under test opens. Terminal settings belong to the device and not
 * to a descriptor, so what one opening of the slave sets is seen through the other. Reads wait on
 * the master against a deadline, while filling writes to the slave until the kernel takes no more.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "pty_pair.h"

namespace testsupport {

namespace {
constexpr size_t READ_CHUNK = 65536;
constexpr std::chrono::milliseconds FILL_SETTLE{20};
}  // namespace

std::optional<std::string> PtyPair::unavailable() {
  return std::nullopt;
}

PtyPair::PtyPair() {
  char path[256];
  if (openpty(&master_, &slave_, path, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  name_ = path;
  termios t{};
  tcgetattr(slave_, &t);
  // With the default settings the master would read each newline written to the slave as CR LF.
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
}

PtyPair::~PtyPair() {
  hang_up();
  if (slave_ >= 0) close(slave_);
}

termios PtyPair::settings() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr failed");
  return t;
}

namespace {
constexpr std::pair<int, speed_t> SPEEDS[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                                              {9600, B9600},   {19200, B19200},   {38400, B38400},
                                              {57600, B57600}, {115200, B115200}, {230400, B230400}};
}  // namespace

int PtyPair::speed() const {
  termios t = settings();
  for (auto [bits, code] : SPEEDS)
    if (cfgetospeed(&t) == code) return bits;
  return -1;
}

void PtyPair::set_speed(int bits_per_second) {
  termios t = settings();
  // A speed missing from the table leaves the settings as they are.
  for (auto [bits, code] : SPEEDS)
    if (bits == bits_per_second) cfsetspeed(&t, code);
  tcsetattr(slave_, TCSANOW, &t);
}

std::string PtyPair::read(size_t count, std::chrono::milliseconds wait) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + wait;
  char buffer[READ_CHUNK];
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

std::string PtyPair::read_for(std::chrono::milliseconds wait) {
  // No read reaches this count, so the deadline ends it, or a failure of the master.
  return read(SIZE_MAX, wait);
}

size_t PtyPair::fill() {
  int flags = fcntl(slave_, F_GETFL);
  // The write that finds the buffer full must return, not hang the test. The flag belongs to this
  // opening of the slave, so a separate opening by the code under test still blocks.
  fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
  const std::string block(1024, 'F');
  // The kernel moves bytes on to the master's side after a moment, which
  // makes room again: fill until a pause makes no more room.
  size_t total = 0;
  for (size_t added = 1; added > 0;) {
    added = 0;
    for (;;) {
      ssize_t n = ::write(slave_, block.data(), block.size());
      if (n <= 0) break;
      added += static_cast<size_t>(n);
    }
    total += added;
    std::this_thread::sleep_for(FILL_SETTLE);
  }
  fcntl(slave_, F_SETFL, flags);
  return total;
}

void PtyPair::hang_up() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor a second time after a test has hung up.
  master_ = -1;
}

}  // namespace testsupport
