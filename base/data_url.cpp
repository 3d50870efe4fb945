/*
 * Decodes what follows the first comma; the part before it is not checked.
 */
#include "base/data_url.h"

#include "base/base64.h"

std::optional<std::string> decode_data_url(const std::string& url) {
  size_t comma = url.find(',');
  if (comma == std::string::npos) return std::nullopt;
  return base64_decode(std::string_view(url).substr(comma + 1));
}
