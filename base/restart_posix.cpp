#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/restart.h"

void start_again_after_exit() {
  // Everything the child needs is made before fork: after it, in a process
  // with threads, the child may only make plain system calls.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t at = 0; at < cmdline.size();) {
    size_t end = cmdline.find('\0', at);
    if (end == std::string::npos) end = cmdline.size();
    args.push_back(cmdline.substr(at, end - at));
    at = end + 1;
  }
  if (args.empty()) args.push_back(exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start the program again");
  if (child > 0) return;
  setsid();
  // This process's end is seen as a new parent.
  for (int i = 0; i < 600 && getppid() == parent; ++i) usleep(100 * 1000);
  // Nothing of the old program's (its listening socket, its lock) goes on.
  close_range(3, ~0U, 0);
  execv(exe.c_str(), argv.data());
  _exit(127);
}

void wait_for_previous_instance() {}
