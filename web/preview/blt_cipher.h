// Encrypted cut files: the hexadecimal text of DES-CBC with PKCS#5 padding,
// the 8-byte key doubling as the initialisation vector.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web {

inline constexpr size_t BLT_KEY_BYTES = 8;

// Digits and letters of either case, an even number of them, nothing else.
std::optional<std::string> hex_decode(std::string_view text);
std::string hex_encode(std::string_view bytes);  // lower case

// The plain bytes of an encrypted body. Throws std::runtime_error when the
// body is not hexadecimal, its bytes are not whole blocks, the padding is
// wrong, or the key is not 8 bytes.
std::string decrypt_blt(std::string_view hex_body, std::string_view key);
// The hexadecimal body for plain bytes (the stand-in store and tests use it).
std::string encrypt_blt(std::string_view plain, std::string_view key);

}  // namespace web
