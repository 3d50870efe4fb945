/*
 * Keeps the autostart choice as a value under the current user's Run key, so no administrator
 * rights are needed.
 */
#include <windows.h>

#include <stdexcept>

#include "base/autostart.h"

namespace {

const wchar_t* const RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const RUN_VALUE = L"Corvanta";

}  // namespace

bool autostart_enabled() {
  DWORD size = 0;
  // Without a data buffer this only asks whether a string value exists.
  return RegGetValueW(HKEY_CURRENT_USER, RUN_KEY, RUN_VALUE, RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

void set_autostart(bool on, const std::filesystem::path& program) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot open the Run key of the user");
  LSTATUS status;
  if (on) {
    // Quoted so that a path with spaces stays one program name.
    std::wstring command = L"\"" + std::filesystem::absolute(program).wstring() + L"\"";
    // The size is in bytes and includes the NUL: 10 characters give 22.
    status = RegSetValueExW(key, RUN_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  } else {
    status = RegDeleteValueW(key, RUN_VALUE);
    // Already absent is what was asked for.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot change the Run key of the user");
}
