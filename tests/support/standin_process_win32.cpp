#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "base/utf16_win32.h"
#include "child_process_win32.h"
#include "standin_process.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {
constexpr DWORD READY_TIMEOUT_MS = 10000;

// The "standin http=<p> https=<q>" line, or throws.
std::string read_ready_line(HANDLE pipe) {
  std::string line;
  DWORD waited = 0;
  while (line.empty() || line.back() != '\n') {
    // Peeking first keeps ReadFile from blocking on a silent child, so the time limit can take
    // effect: 500 empty polls of 20 ms make up the 10000 ms. Only the sleeps are counted.
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
      throw std::runtime_error("standin ended at start");
    if (available == 0) {
      if (waited >= READY_TIMEOUT_MS) throw std::runtime_error("standin did not start");
      Sleep(20);
      waited += 20;
      continue;
    }
    char c;
    DWORD n = 0;
    if (!ReadFile(pipe, &c, 1, &n, nullptr) || n != 1) throw std::runtime_error("standin ended at start");
    line += c;
  }
  return line;
}
}  // namespace

StandinProcess::StandinProcess(const fs::path& data, const std::string& blt_key, const TestCa* own_ca) {
  const TestCa& ca = own_ca ? *own_ca : test_ca();
  std::wstring command = quoted(fs::path(STANDIN_PATH).wstring()) + L" --data " + quoted(data.wstring()) + L" --cert " +
                         quoted(ca.server_cert.wstring()) + L" --key " + quoted(ca.server_key.wstring()) +
                         L" --blt-key " + quoted(utf16_text(blt_key));
  Pipe out = make_pipe(true);
  child_ = start_child(STANDIN_PATH, command, {}, nullptr, out.child, nullptr);
  // With the parent's copy of the write end closed, the child's exit breaks the pipe, and
  // read_ready_line reports that at once instead of waiting for its time limit.
  CloseHandle(out.child);
  std::string line;
  try {
    line = read_ready_line(out.test);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the child is ended
    // and its handle closed here.
    CloseHandle(out.test);
    TerminateProcess(child_, 1);
    WaitForSingleObject(child_, INFINITE);
    CloseHandle(child_);
    throw;
  }
  // The stand-in writes nothing more; its later lines would fill a pipe nobody reads.
  CloseHandle(out.test);
  if (std::sscanf(line.c_str(), "standin http=%d https=%d", &http_port_, &https_port_) != 2)
    throw std::runtime_error("standin said: " + line);
}

StandinProcess::~StandinProcess() {
  if (!child_) return;
  TerminateProcess(child_, 0);
  WaitForSingleObject(child_, INFINITE);
  CloseHandle(child_);
}

}  // namespace testsupport
