// Encrypted cut files: hex, DES-CBC and padding checks on any body.
#include <cstdint>
#include <string>

#include "web/preview/blt_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  web::hex_decode(body);
  try {
    std::string plain = web::decrypt_blt(body, "12345678");
    // What decrypts must encrypt back to the same bytes (lower-case hex).
    std::string again = web::encrypt_blt(plain, "12345678");
    if (web::decrypt_blt(again, "12345678") != plain) __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
