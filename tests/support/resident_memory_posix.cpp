/*
 * Reads the process's resident size in KiB from the VmRSS line of /proc/self/status, or gives 0
 * without one.
 */
#include <fstream>
#include <string>

#include "resident_memory.h"

namespace testsupport {

long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace testsupport
