/*
 * Converts cut files between plain bytes and hexadecimal DES-CBC text. decrypt_blt decodes the
 * hex, decrypts whole blocks, then checks and strips the padding; encrypt_blt takes the same steps
 * in reverse. Both get cipher context and initialisation vector from make_key, anew for each call,
 * because CBC overwrites the vector as it goes.
 */
#include "web/preview/blt_cipher.h"

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace web {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct DesKey {
  des_ctx ctx;
  uint8_t iv[DES_BLOCK_SIZE];
};

DesKey make_key(std::string_view key) {
  // Checked before use: the key schedule and the copy into iv below both read eight bytes.
  if (key.size() != BLT_KEY_BYTES) throw std::runtime_error("the cut-file key is not 8 bytes");
  DesKey k;
  // des_set_key ignores parity and reports weak keys only; the shop's key is
  // what it is, so the result is not checked.
  des_set_key(&k.ctx, reinterpret_cast<const uint8_t*>(key.data()));
  std::memcpy(k.iv, key.data(), DES_BLOCK_SIZE);
  return k;
}

uint8_t* bytes_of(std::string& s) {
  return reinterpret_cast<uint8_t*>(s.data());
}

}  // namespace

std::optional<std::string> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out(text.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    // Two digits make one byte, high half first: "4f" gives 4 and 15, so 79. The -1 of a bad digit
    // is caught before the shift.
    int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

std::string decrypt_blt(std::string_view hex_body, std::string_view key) {
  std::optional<std::string> cipher = hex_decode(hex_body);
  if (!cipher) throw std::runtime_error("encrypted cut file is not hexadecimal");
  if (cipher->size() % DES_BLOCK_SIZE != 0) throw std::runtime_error("encrypted cut file is not whole blocks");
  DesKey k = make_key(key);
  std::string plain(cipher->size(), '\0');
  cbc_decrypt(&k.ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, k.iv, cipher->size(),
              bytes_of(plain), bytes_of(*cipher));
  // An empty body passes the hex and whole-block checks, so it must be stopped before back() reads
  // the last byte.
  if (plain.empty()) throw std::runtime_error("encrypted cut file is empty");
  size_t pad = static_cast<unsigned char>(plain.back());
  // The range check comes before the loop: plain holds at least one block here, so a pad of at
  // most 8 cannot take the start index below zero.
  if (pad < 1 || pad > DES_BLOCK_SIZE) throw std::runtime_error("encrypted cut file has bad padding");
  for (size_t i = plain.size() - pad; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != pad) throw std::runtime_error("encrypted cut file has bad padding");
  plain.resize(plain.size() - pad);
  return plain;
}

std::string encrypt_blt(std::string_view plain, std::string_view key) {
  DesKey k = make_key(key);
  // Padding is added even to whole blocks, so decryption can always read its length from the last
  // byte: 5 bytes get three of value 3, 8 bytes get eight of value 8.
  size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
  std::string padded(plain);
  padded.append(pad, static_cast<char>(pad));
  std::string cipher(padded.size(), '\0');
  cbc_encrypt(&k.ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), DES_BLOCK_SIZE, k.iv, padded.size(),
              bytes_of(cipher), bytes_of(padded));
  return hex_encode(cipher);
}

}  // namespace web
