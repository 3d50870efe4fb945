/*
 * Checks an archive against a detached Ed25519 signature with libsodium. Returning normally is the
 * only sign of success; each failed check throws.
 */
#include "shell/update_signature.h"

#include <sodium.h>

#include <stdexcept>

#include "web/files.h"

namespace update {

namespace {

struct SignatureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

void verify_archive(const std::filesystem::path& archive, const std::string& signature,
                    const std::string& public_key_hex) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw SignatureError("libsodium could not start");
  if (public_key_hex.empty())
    throw SignatureError("UPDATE_PUBLIC_KEY has no value, so no update can be checked or installed");
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  std::size_t key_length = 0;
  const char* end = nullptr;
  // With an end pointer given, decoding stops at the first non-hex character without an error, so
  // the length and end tests are what reject short keys and trailing text.
  if (sodium_hex2bin(key, sizeof key, public_key_hex.data(), public_key_hex.size(), nullptr, &key_length, &end) != 0 ||
      key_length != sizeof key || end != public_key_hex.data() + public_key_hex.size())
    throw SignatureError("UPDATE_PUBLIC_KEY is not 64 hexadecimal digits");
  // crypto_sign_verify_detached takes no signature length and reads crypto_sign_BYTES bytes, so a
  // shorter string must stop here.
  if (signature.size() != crypto_sign_BYTES)
    throw SignatureError("the signature has " + std::to_string(signature.size()) + " bytes, not " +
                         std::to_string(crypto_sign_BYTES));
  std::string contents = web::read_file(archive);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                  reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), key) != 0)
    throw SignatureError("the archive's signature does not verify against UPDATE_PUBLIC_KEY");
}

}  // namespace update
