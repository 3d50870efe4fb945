// The form parser against httplib's parse_query_text, whose pairs it must
// give for every body: the largest value is decoded in the body's own
// storage, 64 bytes at a time, so a body of any length and any mix of
// escapes is compared.
#include <httplib.h>

#include <cstdint>
#include <string>

#include "web/http/form_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  httplib::Params theirs, ours;
  httplib::detail::parse_query_text(body, theirs);
  web::parse_form_text(std::string(body), ours);
  if (ours != theirs) __builtin_trap();
  return 0;
}
