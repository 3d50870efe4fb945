/*
 * Encodes and decodes standard base64, leaving the encoding to libsodium. The decoder is its own
 * and lenient: it skips ASCII characters outside the alphabet, and stops at the padding that
 * completes a group, ignoring what follows.
 */
#include "base/base64.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace {

// The standard alphabet; the encoding is libsodium's.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t NOT_IN_ALPHABET = 0xff;

constexpr std::array<uint8_t, 128> make_table() {
  std::array<uint8_t, 128> table{};
  for (auto& v : table) v = NOT_IN_ALPHABET;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 128> DECODE = make_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  int quad_pos = 0;  // characters of the current group read so far
  int pads = 0;      // "=" seen since the last character of the alphabet
  uint32_t bits = 0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The table has 128 entries, so a larger value must not reach it.
    if (c >= 0x80) return std::nullopt;
    if (c == '=') {
      // A "=" before the second character of a group pads nothing.
      if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
        if (quad_pos == 2) {
          // Two characters hold 12 bits, of which the upper 8 count: "QQ==" gives 16 << 6 | 16 =
          // 1040, and 1040 >> 4 is 65, "A".
          out += static_cast<char>(bits >> 4);
        } else {
          // Three characters hold 18 bits: two bytes and 2 spare bits.
          out += static_cast<char>(bits >> 10);
          out += static_cast<char>(bits >> 2);
        }
        return out;
      }
      continue;
    }
    uint8_t v = DECODE[c];
    if (v == NOT_IN_ALPHABET) continue;
    // Padding broken off by another character has to start again.
    pads = 0;
    bits = bits << 6 | v;
    if (++quad_pos == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      quad_pos = 0;
    }
  }
  // An unfinished group is an error, so "QQ" and "QQ=" are both refused.
  if (quad_pos != 0) return std::nullopt;
  return out;
}
