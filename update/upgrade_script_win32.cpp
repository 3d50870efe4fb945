#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "update/upgrade_script.h"

namespace update {

namespace {

constexpr const char* SCRIPT_FILE = "upgrade.bat";

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

// cmd.exe from the system folder: a cmd.exe in the program's folder or on
// PATH is never the one run.
std::wstring system_cmd() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) throw failure("cannot find the system folder");
  return std::wstring(folder, n) + L"\\cmd.exe";
}

}  // namespace

std::filesystem::path write_upgrade_script(const UpdatePaths& paths) {
  // The script is ASCII, so the ANSI and OEM code pages read it alike.
  std::string text = upgrade_bat();
  auto script = paths.top / SCRIPT_FILE;
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write the upgrade script");
  std::ofstream marker(paths.program / UPGRADE_MARKER, std::ios::binary | std::ios::trunc);
  marker.close();
  if (!marker) throw std::runtime_error("cannot mark the program's folder for the upgrade");
  return script;
}

void start_upgrade_script(const std::filesystem::path& script, const UpdatePaths& paths) {
  // The lock goes when this process ends, however it ends; the script waits
  // for that before it touches the program's folder. Never closed here.
  HANDLE lock = CreateFileW((paths.top / UPGRADE_LOCK).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock == INVALID_HANDLE_VALUE) throw failure("cannot create the upgrade lock");

  // Started in the top folder and by its bare name, so that no path passes
  // through cmd's '%' expansion. Under wine a process started with
  // CREATE_NO_WINDOW gets a console host that keeps the starting folder as
  // its current folder until the script ends: started in the program's
  // folder, that folder could never be removed or renamed.
  std::wstring cmd = system_cmd();
  std::wstring command = L"\"" + cmd + L"\" /d /e:on /v:off /c " + script.filename().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(cmd.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
                      nullptr, paths.top.wstring().c_str(), &startup, &process)) {
    std::runtime_error error = failure("cannot start the upgrade script");
    CloseHandle(lock);
    throw error;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace update
