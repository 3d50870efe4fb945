// Request values read as whole numbers: anything is either a number or a 500.
#include <cstdint>
#include <string>

#include "web/http/call.h"
#include "web/http/http_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    web::parse_whole(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const web::HttpError& e) {
    if (e.status != 500) __builtin_trap();
  }
  return 0;
}
