/*
 * Identifies a file through stat, which follows symbolic links, so a link and its target compare
 * equal.
 */
#include <sys/stat.h>

#include "store/file_identity.h"

namespace store {

std::optional<FileIdentity> file_identity(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace store
