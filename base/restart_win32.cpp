/*
 * Hands the new process a handle to the old one, which it waits on before going on.
 * start_again_after_exit runs in the old process and wait_for_previous_instance in the new one.
 * They share only an environment variable holding the handle as a decimal number.
 */
#include <windows.h>

#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/restart.h"

namespace {

// The handle of the process being restarted, as a number in the new one's
// environment.
const wchar_t* const WAIT_FOR = L"CORVANTA_WAIT_FOR";

}  // namespace

void start_again_after_exit() {
  HANDLE self = nullptr;
  // GetCurrentProcess returns a pseudo handle, which in the new process would mean that process
  // itself. The duplicate is a real handle, inheritable and good for waiting only.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0))
    throw std::runtime_error("cannot start the program again");
  std::wstring module(32768, L'\0');
  module.resize(GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size())));
  // A copy, since CreateProcessW may write into the command line it is given.
  std::wstring command = GetCommandLineW();

  // Only that handle is inherited: an inherited listening socket would keep
  // the port taken after this process ends.
  SIZE_T size = 0;
  // This call is expected to fail: it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto storage = std::make_unique<char[]>(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  bool started =
      InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &self, sizeof self, nullptr, nullptr);
  if (started) {
    // An inherited handle has the same value in the child, so the number holds there.
    SetEnvironmentVariableW(WAIT_FOR, std::to_wstring(reinterpret_cast<uintptr_t>(self)).c_str());
    started = CreateProcessW(module.c_str(), command.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                             nullptr, nullptr, &startup.StartupInfo, &process);
    SetEnvironmentVariableW(WAIT_FOR, nullptr);
    DeleteProcThreadAttributeList(attributes);
  }
  CloseHandle(self);
  if (!started) throw std::runtime_error("cannot start the program again");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void wait_for_previous_instance() {
  wchar_t value[32];
  DWORD n = GetEnvironmentVariableW(WAIT_FOR, value, 32);
  // 0 means the variable is not set, as in an ordinary start; 32 or more means the value did not
  // fit.
  if (n == 0 || n >= 32) return;
  // Cleared so that processes started from here do not inherit a number that means nothing to
  // them.
  SetEnvironmentVariableW(WAIT_FOR, nullptr);
  auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(value, nullptr, 10)));
  WaitForSingleObject(handle, 60 * 1000);
  CloseHandle(handle);
}
