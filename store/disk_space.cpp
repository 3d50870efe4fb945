/*
 * Both figures come from the file system, without opening the database; one that cannot be read
 * adds 0.
 */
#include "store/disk_space.h"

#include "base/path_text.h"

namespace store {

DiskFigures disk_figures(const std::filesystem::path& database) {
  DiskFigures f;
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path_of(text_of(database) + suffix), ec);
    if (!ec) f.database_bytes += size;
  }
  std::error_code ec;
  // A bare file name has no parent path until made absolute.
  auto space = std::filesystem::space(std::filesystem::absolute(database).parent_path(), ec);
  if (!ec) f.free_bytes = space.available;
  return f;
}

}  // namespace store
