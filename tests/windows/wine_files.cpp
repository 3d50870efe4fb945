/*
 * Locates, reads, writes and deletes files for tests, and polls for conditions that take time to
 * come true. Deletion is built on the polling: each poll makes one pass that ignores errors, then
 * asks whether the folder is gone.
 */
#include "wine_files.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace winetest {

fs::path beside_this_program(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, n)).parent_path() / name;
}

std::string read_all(const fs::path& file) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string utf8(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The clock is read only after a failed try, so even a zero limit calls `done` once.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

namespace {

// One pass: what can be removed now is.
void remove_what_can_go(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // A link to a folder is removed as a link; descending into it would delete files outside the
    // tree.
    if (it->is_directory(kind) && !it->is_symlink(kind)) remove_what_can_go(it->path());
    else fs::remove(it->path(), kind);
  }
  fs::remove(folder, ec);
}

}  // namespace

bool remove_tree(const fs::path& folder, std::chrono::seconds limit) {
  return wait_until(
      [&] {
        remove_what_can_go(folder);
        std::error_code ec;
        return !fs::exists(folder, ec);
      },
      limit);
}

}  // namespace winetest
