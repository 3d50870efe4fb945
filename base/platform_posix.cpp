#include <fcntl.h>
#include <malloc.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/platform.h"

namespace {

// Per logon session, like a named mutex in the session's namespace.
std::filesystem::path lock_folder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return run;
  return std::filesystem::temp_directory_path() / ("corvanta-" + std::to_string(getuid()));
}

}  // namespace

bool claim_single_instance() {
  auto folder = lock_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  std::string path = (folder / "corvanta.lock").string();
  // The descriptor stays open (and the lock held) until the process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    spdlog::warn("cannot open {}: the single-instance rule is not applied", path);
    return true;
  }
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void keep_awake() {
  // systemd-logind hands out idle and sleep inhibitors over D-Bus; without a
  // D-Bus library in the program, ask systemd-inhibit to hold one for us for
  // as long as this process lives.
  if (::access("/usr/bin/systemd-inhibit", X_OK) != 0 || ::access("/run/systemd/seats", F_OK) != 0 ||
      ::access("/run/dbus/system_bus_socket", F_OK) != 0) {
    spdlog::info("no systemd-logind here: the system may sleep while the program runs");
    return;
  }
  // Built before fork: the child may only exec.
  std::string watch = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 5; done";
  pid_t child = fork();
  if (child == 0) {
    execl("/usr/bin/systemd-inhibit", "systemd-inhibit", "--what=idle:sleep", "--who=Corvanta",
          "--why=Printing and cutting service", "--mode=block", "/bin/sh", "-c", watch.c_str(), (char*)nullptr);
    _exit(127);
  }
  if (child < 0) spdlog::info("could not start systemd-inhibit: the system may sleep");
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

bool stdin_is_terminal() { return isatty(STDIN_FILENO); }

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void prepare_stop_signal() {
  // Blocked before any thread starts, so every thread inherits the mask and
  // the signal waits for sigwait.
  sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_stop_signal() {
  sigset_t set = stop_signals();
  int sig = 0;
  sigwait(&set, &sig);
}

void use_parent_console() {}

// glibc raises its mmap threshold, up to 32 MiB, each time a block above it
// is freed; from then on bodies and pictures of tens of megabytes come from
// the per-thread arenas, which keep the memory once it is freed (1.1 GiB
// after 20 bodies of 60 MB at once, on a resting size of 22 MiB). A fixed
// threshold of 8 MiB gives every such block back when it is freed, and two
// arenas keep the smaller blocks of many threads from spreading over many
// heaps. 1 MiB returns as much but costs a print more page faults.
void tune_memory_allocator() {
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_ARENA_MAX, 2);
}
