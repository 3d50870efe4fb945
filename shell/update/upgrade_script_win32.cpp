#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "shell/update/upgrade_script.h"

namespace update {

namespace {

constexpr const char* SCRIPT_FILE = "upgrade.bat";

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) throw std::runtime_error("the script text is not UTF-8");
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

// cmd reads the script in the system's ANSI code page. A folder name that
// code page cannot write would send the script elsewhere, so it is refused.
std::string ansi(const std::string& utf8) {
  std::wstring text = wide(utf8);
  if (text.empty()) return {};
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, &lossy);
  if (n <= 0 || lossy) throw std::runtime_error("the program's folder cannot be written in the ANSI code page");
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

std::filesystem::path write_upgrade_script(const UpdatePaths& paths) {
  auto u8 = paths.program.u8string();
  std::string text = ansi(upgrade_bat(std::string(u8.begin(), u8.end())));
  auto script = paths.top / SCRIPT_FILE;
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write the upgrade script");
  return script;
}

void start_upgrade_script(const std::filesystem::path& script, const std::filesystem::path& working_folder) {
  // cmd /c strips the outer pair of quotes, so the quoted path needs one more.
  std::wstring command = L"cmd.exe /d /c \"\"" + script.wstring() + L"\"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
                      nullptr, working_folder.wstring().c_str(), &startup, &process))
    throw std::runtime_error("cannot start the upgrade script (error " + std::to_string(GetLastError()) + ")");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace update
