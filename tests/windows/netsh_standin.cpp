// Stands in for the system's netsh.exe in the installer tests under wine
// (wine's own answers 0 and does nothing): appends its arguments, one line
// a call in UTF-8, to the file named by CORVANTA_TEST_NETSH_LOG, and answers
// 0 as netsh does when a rule was added, deleted or shown. A rule it adds
// lets the phones in for the program's own firewall check, when
// CORVANTA_TEST_FIREWALL names the file that check reads.
#include <windows.h>

#include <fstream>
#include <string>

int wmain() {
  std::wstring line = GetCommandLineW();
  // After the program's name, quoted or not.
  std::size_t start = line[0] == L'"' ? line.find(L'"', 1) + 1 : line.find(L' ');
  line = start == std::wstring::npos || start >= line.size() ? L"" : line.substr(start + 1);
  wchar_t log[MAX_PATH];
  if (!GetEnvironmentVariableW(L"CORVANTA_TEST_NETSH_LOG", log, MAX_PATH)) return 1;
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), text.data(), n, nullptr, nullptr);
  std::ofstream(log, std::ios::binary | std::ios::app) << text << "\n";
  wchar_t answer[MAX_PATH];
  if (text.find("firewall add rule ") != std::string::npos &&
      GetEnvironmentVariableW(L"CORVANTA_TEST_FIREWALL", answer, MAX_PATH))
    std::ofstream(answer, std::ios::binary) << "allowed\n";
  return 0;
}
