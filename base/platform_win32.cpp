#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <thread>

#include "base/platform.h"
#include "base/utf16_win32.h"

bool claim_single_instance() {
  // Held (never closed) until the process ends. No handle at all means the
  // name is taken by another kind of object or by another user's instance
  // (access denied): not the first instance either.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"name");
  return mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

namespace {

constexpr const wchar_t* SHOW_REQUEST_EVENT = L"corvanta-show-window";

}  // namespace

void watch_show_requests(std::function<void()> on_request) {
  // Auto-reset: one wake-up per request. Held until the process ends.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, SHOW_REQUEST_EVENT);
  if (!event) return;
  std::thread([event, on_request = std::move(on_request)] {
    while (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) on_request();
  }).detach();
}

void ask_to_show_window() {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, SHOW_REQUEST_EVENT);
  if (!event) return;
  // The running instance may then bring its window to the front.
  AllowSetForegroundWindow(ASFW_ANY);
  SetEvent(event);
  CloseHandle(event);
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

namespace {

bool attached_to_parent = false;

}  // namespace

void use_parent_console() {
  // Handles given by the parent (a pipe, a file) are kept as they are.
  auto given = [](DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
  };
  bool out = given(STD_OUTPUT_HANDLE), err = given(STD_ERROR_HANDLE), in = given(STD_INPUT_HANDLE);
  if ((out && err && in) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  attached_to_parent = true;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
  if (!in) std::freopen("CONIN$", "r", stdin);
  // The parent's prompt is on the current line already.
  if (!out) write_output(stdout, "\n");
}

void release_parent_console() {
  if (!attached_to_parent) return;
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  INPUT_RECORD keys[2]{};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(input, keys, 2, &written);
  CloseHandle(input);
  FreeConsole();
}

void write_output(std::FILE* stream, const std::string& utf8) {
  std::fflush(stream);
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    try {
      std::wstring text = utf16_text(utf8);
      DWORD written = 0;
      if (text.empty() || WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return;
    } catch (const std::exception&) {
      // Not UTF-8: the bytes as they are, below.
    }
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> args;
  try {
    for (int i = 0; i < n; ++i) args.push_back(utf8_text(wide[i]));
  } catch (const std::exception&) {
    args.assign(argv, argv + argc);
  }
  LocalFree(wide);
  return args;
}

std::filesystem::path executable_file() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

// The Windows heap gives blocks of this size back to the system itself.
void tune_memory_allocator() {}
// The Windows heap maps a block of more than half a megabyte on its own and
// unmaps it when freed.
void release_free_memory() {}

int setup_language() {
  // The setup's own record of its language page: a Windows language id.
  wchar_t id[16];
  DWORD size = sizeof id;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Corvanta", L"Installer Language", RRF_RT_REG_SZ, nullptr, id,
                   &size) != ERROR_SUCCESS)
    return -1;
  // Chinese (simplified), English (US), Spanish, Portuguese (Brazil).
  const wchar_t* const ids[] = {L"2052", L"1033", L"1034", L"1046"};
  for (int i = 0; i < 4; ++i)
    if (std::wcscmp(id, ids[i]) == 0) return i;
  return -1;
}
