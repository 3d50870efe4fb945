/*
 * Turns a requested name into a path in a folder, a content type and the file's bytes.
 * inside_folder() judges the text of the name and does not look at the disk, while stays_inside()
 * resolves links on the disk. Neither calls the other, so a caller that wants both checks must
 * make both calls.
 */
#include "web/http/files.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "base/path_text.h"

namespace web {

std::string content_type_for(const std::string& filename) {
  static const std::map<std::string, std::string> types{
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},   {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"json", "application/json"},
      {"txt", "text/plain; charset=utf-8"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},                {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},                 {"bmp", "image/bmp"},
      {"webp", "image/webp"},               {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},  {"woff", "font/woff"},
      {"woff2", "font/woff2"},              {"ttf", "font/ttf"},
      {"otf", "font/otf"},                  {"pdf", "application/pdf"},
      {"zip", "application/zip"},           {"map", "application/json"},
  };
  // Only what follows the last dot counts: "a.tar.gz" is looked up as "gz", which is not listed,
  // and "A.PNG" as "png".
  auto dot = filename.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  std::string ext = filename.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<std::filesystem::path> inside_folder(const std::filesystem::path& folder, const std::string& name,
                                                   bool subfolders) {
  // A leading '/' must go before the join below: joining an absolute path to a folder drops the
  // folder.
  if (name.empty() || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find(':') != std::string::npos || name.front() == '/')
    return std::nullopt;
  if (!subfolders && name.find('/') != std::string::npos) return std::nullopt;
  std::filesystem::path rel;
  try {
    rel = path_of(name);
  } catch (const std::exception&) {
    return std::nullopt;  // not UTF-8: no file of ours has that name
  }
  // Compared part by part: "a..b" passes, while "a/../b" is refused although it would end inside.
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return folder / rel;
}

bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  std::error_code ec;
  auto real_folder = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  // The weak form accepts a path whose last parts do not exist yet; the folder itself must exist.
  auto real_path = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto f = real_folder.begin();
  auto p = real_path.begin();
  for (; f != real_folder.end(); ++f, ++p)
    if (p == real_path.end() || *p != *f) return false;
  return p != real_path.end();  // the folder itself is not a file in it
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + text_of(path));
  std::ostringstream text;
  // An empty file sets the stream's fail bit here, yet still gives an empty string and no
  // exception.
  text << in.rdbuf();
  return text.str();
}

}  // namespace web
