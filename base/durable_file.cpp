/*
 * Builds the new content under a second name beside the file, so that the rename alone makes it
 * count.
 */
#include "base/durable_file.h"

#include <fstream>
#include <stdexcept>

void write_file_durably(const std::filesystem::path& file, std::string_view bytes, bool owner_only) {
  std::filesystem::path temp = file.string() + ".new";
  try {
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot write " + temp.string());
      if (owner_only)
        std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    // The inner block has closed the stream by now, so a finished file is synced and renamed.
    sync_file(temp);
    durable_rename(temp, file);
  } catch (...) {
    // Removing with an error code does not throw, so the caller gets the first error.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw;
  }
}
