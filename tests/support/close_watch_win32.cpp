#include <stdexcept>

#include "close_watch.h"

// Windows reports changes to a folder's files, never that one was closed.
namespace testsupport {

std::optional<std::string> CloseWatch::unavailable() {
  return "Windows does not report files closed";
}
CloseWatch::CloseWatch(const std::filesystem::path&) {
  throw std::runtime_error(*unavailable());
}
CloseWatch::~CloseWatch() = default;
std::pair<int, int> CloseWatch::closed() {
  return {};
}

}  // namespace testsupport
