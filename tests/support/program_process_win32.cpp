/*
 * Runs the program under test as a Windows child process, either to its end with piped input and
 * output or as a service in the background. The handle from start_service is closed in
 * end_service_now, which stop_service also goes through, so a service is ended by one of the two,
 * once.
 */
#include <windows.h>

#include <thread>

#include "base/utf16_win32.h"
#include "child_process_win32.h"
#include "program_process.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The arguments as the C runtime splits them: '...' (as a shell would
// group them) become "...".
std::wstring windows_arguments(const std::string& args) {
  std::string line = args;
  for (char& c : line)
    if (c == '\'') c = '"';
  return utf16_text(line);
}

}  // namespace

ProgramRun run_program(const fs::path& dir, const std::string& args, const std::string& input,
                       const fs::path& program) {
  Pipe in = make_pipe(false), out = make_pipe(true);
  HANDLE process = start_child(program, quoted(program.wstring()) + L" " + windows_arguments(args), dir, in.child,
                               out.child, out.child);
  // While the parent still held the child's end of the output pipe, the ReadFile loop below would
  // never see the output end.
  CloseHandle(in.child);
  CloseHandle(out.child);
  // Writing on a second thread avoids a deadlock: the program may fill the output pipe before it
  // has read all its input. Closing in.test is what tells it that the input is over, even when
  // `input` is empty.
  std::thread writer([&] {
    DWORD written = 0;
    if (!input.empty()) WriteFile(in.test, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(in.test);
  });
  std::string text;
  char buf[512];
  DWORD n = 0;
  while (ReadFile(out.test, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(out.test);
  writer.join();
  WaitForSingleObject(process, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  return {static_cast<int>(status), text};
}

ChildProcess start_service(const fs::path& dir, int port, const fs::path& program) {
  // The single-instance claim is a named object of the session, not a folder.
  std::wstring command = quoted(program.wstring()) + L" --headless --port " + std::to_wstring(port);
  return start_child(program, command, dir, nullptr, nullptr, nullptr);
}

std::optional<int> stop_service(ChildProcess service) {
  end_service_now(service);
  return std::nullopt;
}

void end_service_now(ChildProcess service) {
  TerminateProcess(service, 1);
  WaitForSingleObject(service, INFINITE);
  CloseHandle(service);
}

}  // namespace testsupport
