/*
 * Pins the cipher to a known ciphertext in both directions, then checks round trips at lengths
 * around the block size, and last the bodies and keys that decryption must refuse. The refusals
 * reuse the known ciphertext or build on encrypt_blt, so they mean little if the first test fails.
 */
#include "web/preview/blt_cipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using web::decrypt_blt;
using web::encrypt_blt;

constexpr const char* KEY = "12345678";
// «IN;PU0,0;PD4000,0;» under key and IV "12345678" (cross-checked with
// openssl enc -des-cbc).
constexpr const char* KNOWN_PLAIN = "IN;PU0,0;PD4000,0;";
// The 18 plain bytes are padded to 24, three blocks of eight, which makes 48 hexadecimal digits.
constexpr const char* KNOWN_HEX = "9792ff6283d9a7f954731c8d6b099c7416d7f67ce9597afd";

TEST(BltCipher, KnownAnswer) {
  EXPECT_EQ(encrypt_blt(KNOWN_PLAIN, KEY), KNOWN_HEX);
  EXPECT_EQ(decrypt_blt(KNOWN_HEX, KEY), KNOWN_PLAIN);
  // Upper-case digits are accepted too, though encryption writes lower case.
  EXPECT_EQ(decrypt_blt("9792FF6283D9A7F954731C8D6B099C7416D7F67CE9597AFD", KEY), KNOWN_PLAIN);
  EXPECT_EQ(encrypt_blt("", KEY), "4431cc0267954866");
  EXPECT_EQ(decrypt_blt("4431cc0267954866", KEY), "");
}

TEST(BltCipher, KeepsEveryByteOfTheFile) {
  std::string plain;
  for (int i = 0; i < 256; ++i) plain += static_cast<char>(i);
  // Seven bytes leave room for one byte of padding, eight need a whole extra block, and nine spill
  // into a second. The full 256 cover each byte value, zero included.
  for (size_t n : {1u, 7u, 8u, 9u, 256u})
    EXPECT_EQ(decrypt_blt(encrypt_blt(plain.substr(0, n), KEY), KEY), plain.substr(0, n));
}

TEST(BltCipher, RefusesBrokenBodies) {
  // Blocks whose padding is wrong once decrypted, made with the same key.
  auto padded_with = [](const std::string& tail) {
    // Encrypt 16 bytes whose last block ends in `tail`, then drop the block
    // of real padding that encryption adds.
    std::string block(16 - tail.size(), 'A');
    std::string hex = encrypt_blt(block + tail, KEY);
    // 32 digits are the first two blocks, so `tail` now sits where decryption looks for padding. A
    // tail of nine bytes of 9 claims more than a block can hold.
    return hex.substr(0, 32);
  };
  const struct {
    const char* why;
    std::string body;
    // Defaults to the right key, so only the last case names another.
    const char* key = KEY;
  } cases[] = {
      {"odd length", std::string(KNOWN_HEX) + "a"},
      {"not hexadecimal", std::string(KNOWN_HEX).replace(4, 1, "g")},
      {"blank inside", std::string(KNOWN_HEX).replace(4, 1, " ")},
      {"line feed at the end", std::string(KNOWN_HEX) + "\n"},
      {"not whole blocks", std::string(KNOWN_HEX).substr(0, 46)},
      {"empty body", ""},
      {"padding byte 0", padded_with(std::string(1, '\0'))},
      {"padding byte 9", padded_with(std::string(9, '\x09'))},
      {"padding bytes differ", padded_with("\x03\x02\x03")},
      {"wrong key", KNOWN_HEX, "87654321"},
  };
  for (const auto& c : cases) EXPECT_THROW(decrypt_blt(c.body, c.key), std::runtime_error) << c.why;
}

TEST(BltCipher, KeyMustBeEightBytes) {
  // The body is valid, leaving the key's length as the sole reason to throw.
  EXPECT_THROW(decrypt_blt(KNOWN_HEX, "1234567"), std::runtime_error);
  EXPECT_THROW(decrypt_blt(KNOWN_HEX, "123456789"), std::runtime_error);
}

}  // namespace
