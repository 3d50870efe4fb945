#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "update/upgrade_complete.h"

namespace update {

UpgradeLock::UpgradeLock(const std::filesystem::path& file) : handle_(nullptr), file_(file) {
  // Shared opening, exclusive lock: a second start opens the file and waits
  // in LockFileEx. The file goes with the last handle.
  HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot open " + file.string());
  OVERLAPPED whole{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    std::system_error error(static_cast<int>(GetLastError()), std::system_category(), "cannot lock " + file.string());
    CloseHandle(h);
    throw error;
  }
  handle_ = h;
}

UpgradeLock::~UpgradeLock() { CloseHandle(static_cast<HANDLE>(handle_)); }

}  // namespace update
