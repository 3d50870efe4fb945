#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "standin_process.h"
#include "test_ca.h"

namespace testsupport {

namespace {
// Bounds the wait for each byte, not for the whole line.
constexpr int READY_TIMEOUT_MS = 10000;

// The "standin http=<p> https=<q>" line, or throws.
std::string read_ready_line(int fd) {
  std::string line;
  char c;
  while (line.empty() || line.back() != '\n') {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, READY_TIMEOUT_MS) <= 0) throw std::runtime_error("standin did not start");
    if (read(fd, &c, 1) != 1) throw std::runtime_error("standin ended at start");
    line += c;
  }
  return line;
}
}  // namespace

StandinProcess::StandinProcess(const std::filesystem::path& data, const std::string& blt_key, const TestCa* own_ca) {
  const TestCa& ca = own_ca ? *own_ca : test_ca();
  std::vector<std::string> args{
      STANDIN_PATH,           "--data",    data.string(), "--cert", ca.server_cert.string(), "--key",
      ca.server_key.string(), "--blt-key", blt_key};
  std::vector<char*> argv;
  // The pointers lead into args, which must stay unchanged until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // A test that crashes takes its stand-in along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    close_range(3, ~0U, 0);  // the test's own sockets stay with the test
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With its own write end open, the parent would wait out the timeout instead of seeing the end
  // of a child that died.
  close(out[1]);
  std::string line;
  try {
    line = read_ready_line(out[0]);
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so the child is ended here.
    close(out[0]);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    throw;
  }
  close(out[0]);
  if (std::sscanf(line.c_str(), "standin http=%d https=%d", &http_port_, &https_port_) != 2)
    throw std::runtime_error("standin said: " + line);
}

StandinProcess::~StandinProcess() {
  if (child_ <= 0) return;
  kill(child_, SIGTERM);
  waitpid(child_, nullptr, 0);
}

}  // namespace testsupport
