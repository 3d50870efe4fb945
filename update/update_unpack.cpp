#include "update/update_unpack.h"

#include <zip.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/durable_file.h"

namespace update {

namespace {

constexpr std::size_t READ_BUFFER = 64 * 1024;
constexpr unsigned UNIX_TYPE_MASK = 0170000;
constexpr unsigned UNIX_LINK = 0120000;
constexpr unsigned UNIX_EXEC_BITS = 0111;

struct UnpackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool forbidden_on_windows(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// Entry names are UTF-8 (libzip converts CP437 names); the path must be
// built from UTF-8 on every platform.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

void write_entry(zip_t* za, zip_uint64_t index, const std::filesystem::path& target) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(za, index, 0), zip_fclose);
  if (!in) throw UnpackError(std::string("cannot read an entry: ") + zip_strerror(za));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) throw UnpackError("cannot write " + target.string());
  std::vector<char> buffer(READ_BUFFER);
  for (;;) {
    zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0)
      throw UnpackError("cannot read " + target.string() + " from the archive: " + zip_file_strerror(in.get()));
    if (n == 0) break;
    out.write(buffer.data(), n);
    if (!out) throw UnpackError("cannot write " + target.string());
  }
}

}  // namespace

std::string entry_target(std::string_view name) {
  // A drive prefix ("C:", "c:relative") says nothing about where inside the
  // folder the entry belongs.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') name.remove_prefix(2);
  std::string result;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string part(name.substr(start, end - start));
    for (auto& c : part)
      if (forbidden_on_windows(static_cast<unsigned char>(c))) c = '_';
    // Windows drops trailing dots and blanks, so "..", "..." and "a. " would
    // not name what they seem to; dropping them here also removes "." and "..".
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (!part.empty()) result += (result.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return result;
}

void unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  int code = 0;
  // libzip takes UTF-8 file names on Windows too.
  auto u8 = archive.u8string();
  std::string archive_name(u8.begin(), u8.end());
  Archive za(zip_open(archive_name.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code), zip_discard);
  if (!za) throw UnpackError("cannot open " + archive.string() + ": " + zip_error_text(code));
  std::filesystem::create_directories(folder);
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), index, 0);
    if (!raw) throw UnpackError(std::string("cannot read an entry name: ") + zip_strerror(za.get()));
    std::string name = raw;
    std::string relative = entry_target(name);
    if (relative.empty()) continue;
    auto target = folder / utf8_path(relative);
    bool is_folder = name.back() == '/' || name.back() == '\\';
    if (is_folder) {
      std::filesystem::create_directories(target);
      continue;
    }
    std::filesystem::create_directories(target.parent_path());
    write_entry(za.get(), index, target);

    // Unix archives carry the mode: keep the executable bits so that the new
    // program can start; a link stays the plain file written above.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za.get(), index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      unsigned mode = attributes >> 16;
      if ((mode & UNIX_TYPE_MASK) != UNIX_LINK && (mode & UNIX_EXEC_BITS) != 0)
        std::filesystem::permissions(target, static_cast<std::filesystem::perms>(mode & UNIX_EXEC_BITS),
                                     std::filesystem::perm_options::add);
    }
  }
  // On the disk before the swap moves it into place and removes the old one.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_directory())
      sync_folder(e.path());
    else if (e.is_regular_file())
      sync_file(e.path());
  }
  sync_folder(folder);
  sync_folder(folder.parent_path());
}

}  // namespace update
