/*
 * Runs the program under test as a POSIX child, either to its end through a shell pipeline or as a
 * background service by fork and exec. The process id from start_service goes to just one of
 * stop_service and end_service_now, because each of them reaps the child with waitpid.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "program_process.h"

namespace fs = std::filesystem;

namespace testsupport {

ProgramRun run_program(const fs::path& dir, const std::string& args, const std::string& input,
                       const fs::path& program) {
  // A pipeline's status is that of its last command, here the program. The '%s' format keeps
  // percent signs and backslashes in `input` literal.
  std::string cmd =
      "cd '" + dir.string() + "' && printf '%s' '" + input + "' | '" + program.string() + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

ChildProcess start_service(const fs::path& dir, int port, const fs::path& program) {
  std::string runtime = (dir / "run").string(), port_text = std::to_string(port), file = program.string();
  fs::create_directories(runtime);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(file.c_str(), file.c_str(), "--headless", "--port", port_text.c_str(), (char*)nullptr);
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

std::optional<int> stop_service(ChildProcess service) {
  kill(service, SIGTERM);
  int st = 0;
  waitpid(service, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void end_service_now(ChildProcess service) {
  kill(service, SIGKILL);
  waitpid(service, nullptr, 0);
}

}  // namespace testsupport
