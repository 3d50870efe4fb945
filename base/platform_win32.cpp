#include <io.h>
#include <windows.h>

#include <cstdio>

#include "base/platform.h"

bool claim_single_instance() {
  // Held (never closed) until the process ends. No handle at all means the
  // name is taken by another kind of object or by another user's instance
  // (access denied): not the first instance either.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"name");
  return mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

void keep_awake() { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED); }

bool display_available() { return true; }

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)); }

namespace {

HANDLE stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  SetEvent(stop_event);
  // Ctrl+C and Ctrl+Break are handled here; for a console close Windows
  // ends the process when this returns, so wait until the service stopped.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void prepare_stop_signal() {
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_stop_signal() { WaitForSingleObject(stop_event, INFINITE); }

void use_parent_console() {
  // Handles given by the parent (a pipe, a file) are kept as they are.
  auto given = [](DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
  };
  bool out = given(STD_OUTPUT_HANDLE), err = given(STD_ERROR_HANDLE), in = given(STD_INPUT_HANDLE);
  if ((out && err && in) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
  if (!in) std::freopen("CONIN$", "r", stdin);
}

// The Windows heap gives blocks of this size back to the system itself.
void tune_memory_allocator() {}
