/*
 * The constructor changes a system file, a registry value and this process's environment, and the
 * destructor undoes them, so programs started in between inherit the log's path.
 */
#include "netsh_place.h"

#include <windows.h>

#include <string>

#include "wine_files.h"

namespace winetest {

namespace {
const wchar_t* const OVERRIDES = L"Software\\Wine\\DllOverrides";
}

NetshPlace::NetshPlace(const std::filesystem::path& scratch) : log(scratch / L"netsh.log") {
  wchar_t system[MAX_PATH];
  netsh_ = std::filesystem::path(std::wstring(system, GetSystemDirectoryW(system, MAX_PATH))) / L"netsh.exe";
  kept_ = scratch / L"netsh.exe.wine";
  // The destructor restores from this copy, so scratch must outlive the object.
  std::filesystem::copy_file(netsh_, kept_, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(netsh_);
  // Without options copy_file throws if the target exists, hence the removal first.
  std::filesystem::copy_file(beside_this_program(L"netsh_standin.exe"), netsh_);
  const wchar_t native[] = L"native";
  // The size counts the terminating null: 7 characters of 2 bytes, 14.
  RegSetKeyValueW(HKEY_CURRENT_USER, OVERRIDES, L"netsh.exe", REG_SZ, native, sizeof native);
  SetEnvironmentVariableW(L"CORVANTA_TEST_NETSH_LOG", log.wstring().c_str());
}

NetshPlace::~NetshPlace() {
  // An exception leaving a destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove(netsh_, ignored);
  std::filesystem::copy_file(kept_, netsh_, ignored);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, OVERRIDES, L"netsh.exe");
  SetEnvironmentVariableW(L"CORVANTA_TEST_NETSH_LOG", nullptr);
}

}  // namespace winetest
