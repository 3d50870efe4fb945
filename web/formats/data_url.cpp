/*
 * Passes what follows the first comma to base64_decode without looking at the prefix, so a media
 * type or "base64" marker is not checked.
 */
#include "web/formats/data_url.h"

#include "web/formats/base64.h"

namespace web {

std::optional<std::string> decode_data_url(const std::string& url) {
  size_t comma = url.find(',');
  if (comma == std::string::npos) return std::nullopt;
  return base64_decode(std::string_view(url).substr(comma + 1));
}

}  // namespace web
