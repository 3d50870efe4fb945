/*
 * Parses a Content-Range value strictly and rebuilds it from its numbers only when the range does
 * not fit the length or the status is 416.
 */
#include "web/http/content_range.h"

#include <charconv>

namespace web {

namespace {

// Reads digits at `at` and requires `end` right after them, or the end of the text for '\0'. `at`
// moves past the separator, so calls can be chained. Signs, spaces and overflow fail.
bool number(const std::string& text, size_t& at, char end, unsigned long long& out) {
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec != std::errc() || ptr == first) return false;
  at = static_cast<size_t>(ptr - text.data());
  if (end == '\0') return at == text.size();
  if (at >= text.size() || text[at] != end) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<std::string> corrected_content_range(const std::string& value, int status) {
  const std::string unit = "bytes ";
  if (value.rfind(unit, 0) != 0) return std::nullopt;
  size_t at = unit.size();
  unsigned long long first = 0, last = 0, length = 0;
  if (!number(value, at, '-', first) || !number(value, at, '/', last) || !number(value, at, '\0', length))
    return std::nullopt;
  std::string total = "/";
  total += std::to_string(length);  // appended: GCC 12 warns wrongly (-Wrestrict) on "/" + …
  // Testing `first >= length` also catches a length of 0, for which `length - 1` below would wrap
  // round.
  if (status == 416 || first >= length) return "bytes *" + total;
  if (last < length) return std::nullopt;
  return unit + std::to_string(first) + "-" + std::to_string(length - 1) + total;
}

}  // namespace web
