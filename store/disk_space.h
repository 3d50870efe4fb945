// What the database takes of its disk, and what is left.
#pragma once

#include <cstdint>
#include <filesystem>

namespace store {

struct DiskFigures {
  std::uintmax_t database_bytes = 0;  // the file and its write-ahead log
  std::uintmax_t free_bytes = 0;      // available to the program on its disk
};

DiskFigures disk_figures(const std::filesystem::path& database);

}  // namespace store
