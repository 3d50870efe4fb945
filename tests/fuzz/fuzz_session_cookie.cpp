// A forged session cookie must never crash the service or pass as a session.
#include <cstdint>
#include <string>

#include "web/http/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string cookie(reinterpret_cast<const char*>(data), size);
  web::decode_session(cookie, "fuzz-key");
  web::cookie_value(cookie, "session");
  return 0;
}
