// Any bytes (stored names, relayed texts) written as a JSON string stay one
// ASCII JSON string that reads back.
#include <cstdint>
#include <string>

#include "web/http/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string out = web::to_json(web::Json{{"v", text}});
  for (unsigned char c : out)
    if (c >= 0x80 || c < 0x20) __builtin_trap();
  auto back = nlohmann::json::parse(out, nullptr, false);
  if (back.is_discarded() || !back.at("v").is_string()) __builtin_trap();
  return 0;
}
