/*
 * Checks a downloaded archive against its detached signature and throws with the reason at the
 * first step that fails; a normal return is the only sign of success. The order matters: the
 * library is started first, then key and signature are brought to their exact sizes, because the
 * final check takes bare pointers to both.
 */
#include "shell/update/update_signature.h"

#include <sodium.h>

#include <stdexcept>

#include "web/http/files.h"

namespace update {

namespace {

// Local to this source, so callers can catch it only as std::runtime_error or a base of it.
struct SignatureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The key in Base64 as `openssl ... | base64` writes it, or in hexadecimal.
bool read_public_key(std::string text, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
  text.erase(0, text.find_first_not_of(" \t\r\n"));
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  const char* text_end = text.data() + text.size();
  // Given an end pointer, the decoder stops at a foreign character without failing, so the end is
  // compared too. 64 hexadecimal digits are also Base64 characters, but would decode to 48 bytes;
  // that does not fit the 32-byte key, so the call fails and the hexadecimal reading follows.
  if (sodium_base642bin(key, sizeof key, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) == 0 &&
      length == sizeof key && end == text_end)
    return true;
  return sodium_hex2bin(key, sizeof key, text.data(), text.size(), nullptr, &length, &end) == 0 &&
         length == sizeof key && end == text_end;
}

}  // namespace

void verify_archive(const std::filesystem::path& archive, const std::string& signature,
                    const std::string& public_key_text) {
  // A repeated call returns 1, which is no failure; only a negative result is.
  if (sodium_init() < 0) throw SignatureError("libsodium could not start");
  if (public_key_text.empty())
    throw SignatureError("UPDATE_PUBLIC_KEY has no value, so no update can be checked or installed");
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  if (!read_public_key(public_key_text, key))
    throw SignatureError("UPDATE_PUBLIC_KEY is not a 32-byte key in Base64 (or 64 hexadecimal digits)");
  if (signature.size() != crypto_sign_BYTES)
    throw SignatureError("the signature has " + std::to_string(signature.size()) + " bytes, not " +
                         std::to_string(crypto_sign_BYTES));
  std::string contents = web::read_file(archive);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                  reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), key) != 0)
    throw SignatureError("the archive's signature does not verify against UPDATE_PUBLIC_KEY");
}

}  // namespace update
