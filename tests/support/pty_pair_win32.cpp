#include <stdexcept>

#include "pty_pair.h"

// Windows has no pseudo-terminals. Its COM ports are tested under wine on a
// pty pair linked into the prefix (tests/windows).
namespace testsupport {

std::optional<std::string> PtyPair::unavailable() {
  return "no pseudo-terminals on Windows";
}

PtyPair::PtyPair() {
  throw std::runtime_error(*unavailable());
}
PtyPair::~PtyPair() = default;
int PtyPair::speed() const {
  return -1;
}
void PtyPair::set_speed(int) {}
std::string PtyPair::read(size_t, std::chrono::milliseconds) {
  return {};
}
std::string PtyPair::read_for(std::chrono::milliseconds) {
  return {};
}
size_t PtyPair::fill() {
  return 0;
}
void PtyPair::hang_up() {}

}  // namespace testsupport
