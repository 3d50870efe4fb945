/*
 * Runs a test service in a second process and measures it from outside. start_child forks and
 * re-executes the running binary with --serve, which is_child recognises and serve handles. The
 * two sides share a pair of pipes: serve reports its port and database path in one line on
 * standard output, then blocks on standard input until stop_child closes the other end. The
 * measuring functions need only a pid and go through /proc.
 */
#include "bench/support/print_child.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "base/platform.h"
#include "tests/support/test_service.h"

namespace bench {

constexpr const char* UNTUNED = "--untuned-allocator";

bool is_child(int argc, char** argv) { return argc > 1 && std::string(argv[1]) == "--serve"; }

int serve(int argc, char** argv) {
  // Comes before the service is built, so that the service's own allocations already fall under
  // the setting.
  if (argc < 3 || std::string(argv[2]) != UNTUNED) tune_memory_allocator();
  testsupport::TestService s([](web::Service& svc) {
    auto& p = svc.settings.printer;
    p.backend = PrinterBackend::simulated;
    p.output = (svc.root / "photo" / "printed").string();
    // One address posts every measured print: no hourly quota.
    svc.settings.STORE_MB_PER_HOUR = 0;
  });
  // std::endl matters here: standard output is a pipe, and the parent blocks until this line is
  // flushed.
  std::cout << s.port() << " " << s.folder.database().string() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}

PrintChild start_child(const char* argv0, bool tuned_allocator) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
  PrintChild child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    // A write end left open here would keep the child's own input from ever ending.
    close(to_child[1]);
    close(from_child[0]);
    execl("/proc/self/exe", argv0, "--serve", tuned_allocator ? "" : UNTUNED, static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  close(to_child[0]);
  // With the parent's copy closed, a child that dies early gives end of file below instead of an
  // endless wait.
  close(from_child[1]);
  child.to_child = to_child[1];
  FILE* in = fdopen(from_child[0], "r");
  char database[4096] = "";
  if (std::fscanf(in, "%d %4095s", &child.port, database) != 2) throw std::runtime_error("the child did not start");
  child.database = database;
  return child;
}

void stop_child(PrintChild& child) {
  close(child.to_child);  // the child stops at the end of its input
  // Reaps the child; waiting before the close above would never return.
  waitpid(child.pid, nullptr, 0);
}

void set_print_mode(const PrintChild& child, int mode) {
  SQLite::Database db(child.database, SQLite::OPEN_READWRITE);
  db.exec("update tab_mode set mode=" + std::to_string(mode));
}

long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // The colon keeps a field from matching a longer name. "VmRSS:  5120 kB" gives 5120, as stol
  // skips the blanks and stops at the unit.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself hold blanks or parentheses, so counting
  // starts after the last one, at the third field.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  // Clock ticks to milliseconds: 150 ticks at 100 per second are 1500 ms.
  return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

}  // namespace bench
