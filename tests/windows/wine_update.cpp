#include "wine_update.h"

#include <winsock2.h>  // before windows.h, as the HTTP library needs
#include <windows.h>

#include "update/upgrade_script.h"
#include "update_standin.h"
#include "wine_files.h"

namespace fs = std::filesystem;

namespace winetest {

namespace {

// Widens byte by byte, which is right for ASCII only.
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

// `command` is taken by value because CreateProcessW may write into the buffer it is given.
long run_program(const std::wstring& exe, std::wstring command, const fs::path& folder) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.wstring().c_str(),
                      &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  // Stays -1 on a timeout; the child is then left running and only its handle is closed.
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<long>(status);
}

long update_through_signed_archive(const fs::path& program, const fs::path& progress) {
  fs::path standin_exe = beside_this_program(L"swap_standin.exe");
  fs::path exe = program / update::WINDOWS_PROGRAM;
  // mingw's copy_file cannot overwrite.
  fs::remove(exe);
  fs::copy_file(standin_exe, exe);

  // Must outlive run_program below, since the child downloads from it.
  updatetest::UpdateStandin standin;
  updatetest::ReleaseKey key;
  std::string archive = updatetest::make_zip({{update::WINDOWS_PROGRAM, read_all(standin_exe)},
                                              {"templates/index.html", "<p>1.7</p>"},
                                              {"db/printer.db", "fresh"}});
  updatetest::publish_release(standin, "/pkg.zip", archive, key);
  std::wstring command = L"\"" + exe.wstring() + L"\" update " + wide(standin.url("/pkg.zip")) + L" " +
                         wide(key.public_base64) + L" \"" + progress.wstring() + L"\"";
  return run_program(exe.wstring(), command, program);
}

}  // namespace winetest
