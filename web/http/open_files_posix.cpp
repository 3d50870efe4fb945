#include <sys/resource.h>

#include <algorithm>

#include "web/http/open_files.h"

namespace web {

size_t raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  // An unlimited hard limit is not taken as the soft one: the system
  // refuses that for files.
  rlim_t most = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur < most) {
    rlimit raised{most, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = most;
  }
  return static_cast<size_t>(std::min<rlim_t>(limit.rlim_cur, rlim_t{1} << 20));
}

}  // namespace web
