#include "store/passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace store {

namespace {
void init_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}
}  // namespace

std::string hash_password(const std::string& password) {
  init_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool is_password_hash(const std::string& stored) { return stored.rfind("$argon2id$", 0) == 0; }

bool password_matches(const std::string& stored, const std::string& given) {
  init_sodium();
  if (is_password_hash(stored)) {
    if (given.empty()) return false;
    return crypto_pwhash_str_verify(stored.c_str(), given.data(), given.size()) == 0;
  }
  // Plain text: compare every byte whatever the first difference is.
  if (stored.size() != given.size()) return false;
  return sodium_memcmp(stored.data(), given.data(), stored.size()) == 0;
}

}  // namespace store
