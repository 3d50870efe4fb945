#include <io.h>
#include <windows.h>

#include <system_error>

#include "base/durable_file.h"

namespace {

std::system_error failure(const std::string& what, const std::filesystem::path& path) {
  return std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                           what + " " + path.string());
}

}  // namespace

void sync_file(const std::filesystem::path& file) {
  // FlushFileBuffers needs a handle that may write.
  HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw failure("cannot open", file);
  BOOL ok = FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) throw failure("cannot sync", file);
}

void sync_stream(std::FILE* f) {
  if (std::fflush(f) != 0 || !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))))
    throw failure("cannot sync", "a file being written");
}

// NTFS journals its folders' changes itself, and a folder cannot be
// flushed without administrator rights: renames are written through instead.
void sync_folder(const std::filesystem::path&) {}

void durable_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw failure("cannot rename to " + to.string() + ":", from);
}
