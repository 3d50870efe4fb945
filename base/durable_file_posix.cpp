/*
 * Makes files and renames durable with fsync, on a file's descriptor or its folder's; failures are
 * thrown with their errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/durable_file.h"

namespace {

void sync_path(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  int r = ::fsync(fd);
  // Kept before close, which may change errno.
  int e = errno;
  ::close(fd);
  if (r != 0) throw std::system_error(e, std::generic_category(), "cannot sync " + path.string());
}

}  // namespace

void sync_file(const std::filesystem::path& file) { sync_path(file, O_RDONLY); }

void sync_stream(std::FILE* f) {
  if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot sync a file being written");
}

void sync_folder(const std::filesystem::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder.
  sync_path(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
}

void durable_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::rename(from, to);
  sync_folder(to.parent_path());
  // A move between folders changes both, so the old folder's lost entry needs its own sync.
  if (from.parent_path() != to.parent_path()) sync_folder(from.parent_path());
}
