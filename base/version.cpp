#include "base/version.h"

#include <charconv>

std::string version_text(double version) {
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, version);
  std::string text(digits, ec == std::errc() ? end : digits);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}
