#include <windows.h>
// after windows.h
#include <psapi.h>

#include "resident_memory.h"

namespace testsupport {

// The private memory the process has committed (PagefileUsage, which wine
// fills in, unlike PrivateUsage): what its heaps and stacks hold. The working
// set would also count the system libraries' pages as they are first
// touched, which under wine come and go by megabytes.
long resident_kib() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PagefileUsage / 1024);
}

}  // namespace testsupport
