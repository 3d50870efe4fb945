/*
 * Native paths are plain bytes here, so both directions copy without converting or checking.
 */
#include "base/path_text.h"

std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(utf8);
}

std::string text_of(const std::filesystem::path& path) {
  return path.native();
}
