// What the connection loop needs to know of a request before a handler
// thread takes it: where its line and headers end, and how its body is
// framed. The request itself is parsed again, in full, by the HTTP library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace web {

struct RequestHead {
  size_t size = 0;              // bytes of the line and headers, blank line included
  std::string method;
  std::string path;             // decoded, without the query
  std::optional<std::string> content_length;  // as sent
  bool chunked = false;         // any Transfer-Encoding
  bool expects_continue = false;
};

// The head at the start of `bytes`, once its blank line has arrived.
std::optional<RequestHead> scan_head(std::string_view bytes);

// True when a chunked body ends within `bytes` (which begin with the body):
// its last chunk and an empty trailer have arrived. A false true only hands
// the request over early, which is safe; the rest is read as it comes.
bool chunked_body_ends(std::string_view bytes);

}  // namespace web
