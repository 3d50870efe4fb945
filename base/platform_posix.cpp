#include <fcntl.h>
#include <malloc.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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

namespace {

std::filesystem::path show_request_fifo() {
  return lock_folder() / "corvanta.show";
}

}  // namespace

void watch_show_requests(std::function<void()> on_request) {
  std::string fifo = show_request_fifo().string();
  ::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    spdlog::warn("cannot make {}: another start cannot show this window", fifo);
    return;
  }
  std::thread([fifo, on_request = std::move(on_request)] {
    // Opened for reading and writing, so that it never sees an end when a
    // writer goes; it lives as long as the process.
    int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    char byte;
    while (::read(fd, &byte, 1) == 1) on_request();
  }).detach();
}

void ask_to_show_window() {
  // Without a reader (no window, or no instance) the open fails at once.
  int fd = ::open(show_request_fifo().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char byte = 1;
  if (::write(fd, &byte, 1) != 1) spdlog::info("the running instance was not asked to show its window");
  ::close(fd);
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
// is freed, and from then on bodies and pictures of tens of megabytes come
// from the per-thread arenas, which keep the memory once it is freed (1.1 GiB
// after 20 bodies of 60 MB at once, on a resting size of 22 MiB). Here:
// - the threshold is fixed at 16 MiB: a phone's picture, its body and
//   SQLite's copy of it come from the heap, and the 16 MB steps by which the
//   bodies of a burst grow are mapped and unmapped on their own;
// - nothing is given back when a block is freed: giving back the top of the
//   heap at every free made each held print touch its body's pages afresh,
//   a fault each, a third of its time. release_free_memory gives it all
//   back once the service is quiet;
// - one arena: malloc_trim gives back the top of the main heap only, so a
//   second arena's kept top would stay (1.4-1.7 times the resting size 10 s
//   after a burst, against 1.03). It costs the landing page 5 to 10 % of
//   its requests per second at 64 connections.
void tune_memory_allocator() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_ARENA_MAX, 1);
}

void release_free_memory() { malloc_trim(0); }

void release_parent_console() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

std::filesystem::path executable_file() {
  std::error_code ec;
  auto file = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : file;
}

void write_output(std::FILE* stream, const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

int setup_language() { return -1; }
