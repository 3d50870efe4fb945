// Upload file names: the reduced name is a plain name, and the download
// header made from any name holds no line break.
#include <cstdint>
#include <string>

#include "web/formats/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  web::allowed_file(name);
  std::string safe = web::secure_filename(name);
  for (char c : safe)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) __builtin_trap();
  if (safe == "." || safe == "..") __builtin_trap();
  std::string header = web::attachment_disposition(name);
  if (header.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  return 0;
}
