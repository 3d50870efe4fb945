#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "base/path_text.h"
#include "update/upgrade_complete.h"

namespace update {

void rename_folder_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Not MOVEFILE_REPLACE_EXISTING (durable_rename's): it is for files only.
  if (!MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_WRITE_THROUGH)) {
    int error = static_cast<int>(GetLastError());
    throw std::system_error(error, std::system_category(), "cannot rename " + text_of(from) + " to " + text_of(to));
  }
}

UpgradeLock::UpgradeLock(const std::filesystem::path& file) : handle_(nullptr), file_(file) {
  // Shared opening, exclusive lock: a second start opens the file and waits
  // in LockFileEx. The file goes with the last handle.
  HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    int error = static_cast<int>(GetLastError());
    throw std::system_error(error, std::system_category(), "cannot open " + text_of(file));
  }
  OVERLAPPED whole{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    int code = static_cast<int>(GetLastError());
    std::system_error error(code, std::system_category(), "cannot lock " + text_of(file));
    CloseHandle(h);
    throw error;
  }
  handle_ = h;
}

UpgradeLock::~UpgradeLock() { CloseHandle(static_cast<HANDLE>(handle_)); }

}  // namespace update
