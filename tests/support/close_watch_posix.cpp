/*
 * Counts how often files in one folder are closed, through a non-blocking inotify descriptor that
 * the constructor opens and closed() drains.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

#include "close_watch.h"

namespace testsupport {

std::optional<std::string> CloseWatch::unavailable() {
  return std::nullopt;
}

CloseWatch::CloseWatch(const std::filesystem::path& folder) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (watch_ < 0 || inotify_add_watch(watch_, folder.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
    throw std::runtime_error("cannot watch " + folder.string());
}

CloseWatch::~CloseWatch() {
  if (watch_ >= 0) close(watch_);
}

// `first` counts files that had been open for writing, `second` the others. Reading takes events
// off the queue, so the next call starts from zero.
std::pair<int, int> CloseWatch::closed() {
  std::pair<int, int> count;
  alignas(inotify_event) char buffer[4096];
  // An empty queue makes the non-blocking read return -1, which ends the loop.
  for (ssize_t n; (n = read(watch_, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      auto* e = reinterpret_cast<inotify_event*>(at);
      if (!(e->mask & IN_ISDIR)) ++(e->mask & IN_CLOSE_WRITE ? count.first : count.second);
      // Events vary in size: a name of `len` bytes, padding included, follows the fixed part.
      at += sizeof(inotify_event) + e->len;
    }
  return count;
}

}  // namespace testsupport
