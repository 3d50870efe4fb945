#include "child_process_win32.h"

#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

HANDLE null_device() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                     0, nullptr);
}

// Children are killed when the test program ends, even by a crash.
HANDLE children_job() {
  // Made once, at the first child, and never closed by hand: Windows closes the handle when this
  // process ends, and that last close kills the children in the job.
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j) SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return j;
  }();
  return job;
}

}  // namespace

std::wstring quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

Pipe make_pipe(bool test_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  Pipe pipe = test_reads ? Pipe{read_end, write_end} : Pipe{write_end, read_end};
  // CreatePipe made both ends inheritable. If the child also held the test's end, the pipe would
  // stay open after the test closed its own, and a child reading its input would never see the
  // end.
  SetHandleInformation(pipe.test, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

HANDLE start_child(const std::filesystem::path& program, const std::wstring& command, const std::filesystem::path& dir,
                   HANDLE in, HANDLE out, HANDLE err) {
  HANDLE null = null_device();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in ? in : null;
  startup.hStdOutput = out ? out : null;
  startup.hStdError = err ? err : null;
  PROCESS_INFORMATION process{};
  std::wstring line = command;
  std::wstring exe = std::filesystem::absolute(program).wstring();
  std::wstring folder = dir.empty() ? std::wstring() : std::filesystem::absolute(dir).wstring();
  BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  const DWORD error = started ? 0 : GetLastError();
  CloseHandle(null);
  if (!started) throw std::runtime_error("cannot start " + program.string() + ": error " + std::to_string(error));
  AssignProcessToJobObject(children_job(), process.hProcess);
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace testsupport
