// A benchmark's service in a child process of its own, so that its memory
// and CPU time are measured apart from the client's: the program runs itself
// again with --serve and reads the child's figures from /proc.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

struct PrintChild {
  pid_t pid = -1;
  int port = 0;
  std::string database;
  int to_child = -1;  // closing it stops the child
};

// In main(): true when this process is the child, which then serves a
// service printing on the simulated printer until its input ends, with the
// memory allocator set up as the program sets it (or left as it comes).
bool is_child(int argc, char** argv);
int serve(int argc, char** argv);

// Starts the child and waits for its port; throws when it does not start.
PrintChild start_child(const char* argv0, bool tuned_allocator = true);
void stop_child(PrintChild& child);
void set_print_mode(const PrintChild& child, int mode);

// A field of /proc/PID/status in kB (VmRSS, VmHWM), -1 when missing.
long status_kb(pid_t pid, const std::string& field);
// Starts VmHWM again from the present resident size.
void reset_peak(pid_t pid);
// User and system CPU time of the process so far.
double cpu_ms(pid_t pid);

}  // namespace bench
