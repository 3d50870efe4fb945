/*
 * Converts between UTF-8 text and the UTF-16 of native paths, in both directions.
 */
#include "base/path_text.h"
#include "base/utf16_win32.h"

std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(utf16_text(utf8));
}

std::string text_of(const std::filesystem::path& path) {
  return utf8_text(path.native());
}
