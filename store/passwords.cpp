/*
 * Hashes passwords with argon2id through libsodium and compares given passwords with stored ones,
 * whether hash or plain text. The calls that hash first run init_sodium, then hold one of the
 * shared slots while the hash runs, so that the number running at once stays bounded across
 * threads. check_password is the one that can be turned away with `busy` instead of waiting.
 */
#include "store/passwords.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

#include "store/hash_slots.h"

namespace store {

namespace {

void init_sodium() {
  // sodium_init returns 1 when it has already run, so calling this before every operation does no
  // harm; a negative result alone is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

std::atomic<long long> hash_count{0};

HashSlots slots(HASH_SLOTS, HASH_QUEUE);

bool verify_hash(const std::string& stored, const std::string& given) {
  ++hash_count;
  return crypto_pwhash_str_verify(stored.c_str(), given.data(), given.size()) == 0;
}

// The work of one verification against a hash made with today's parameters,
// with nothing to match: what a log-in costs when no hash is stored.
void dummy_hash(const std::string& given) {
  ++hash_count;
  static const unsigned char salt[crypto_pwhash_SALTBYTES] = {};
  unsigned char out[32];
  if (crypto_pwhash(out, sizeof out, given.data(), given.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                    crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("out of memory while hashing a password");
}

bool plain_matches(const std::string& stored, const std::string& given) {
  // Compare every byte whatever the first difference is.
  if (stored.size() != given.size()) return false;
  // sodium_memcmp reads the same count from both buffers, which the size test before it makes
  // valid.
  return sodium_memcmp(stored.data(), given.data(), stored.size()) == 0;
}

}  // namespace

std::string hash_password(const std::string& password) {
  init_sodium();
  SlotHold slot(slots, false);
  ++hash_count;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  // The buffer holds zero-terminated text that carries salt and parameters, so verifying needs
  // nothing else stored.
  return out;
}

bool is_password_hash(const std::string& stored) { return stored.rfind("$argon2id$", 0) == 0; }

bool password_matches(const std::string& stored, const std::string& given) {
  init_sodium();
  if (is_password_hash(stored)) {
    if (given.empty()) return false;
    SlotHold slot(slots, false);
    return verify_hash(stored, given);
  }
  return plain_matches(stored, given);
}

PasswordCheck check_password(const std::optional<std::string>& stored, const std::string& given, bool ahead) {
  init_sodium();
  SlotHold slot(slots, true, ahead);
  if (!slot.held()) return PasswordCheck::busy;
  bool ok;
  if (stored && is_password_hash(*stored)) {
    // The hash runs before the empty test: the other way round, an empty password would skip it
    // and be answered sooner.
    ok = verify_hash(*stored, given) && !given.empty();
  } else {
    dummy_hash(given);
    ok = stored && plain_matches(*stored, given);
  }
  return ok ? PasswordCheck::match : PasswordCheck::mismatch;
}

long long hashes_run() { return hash_count; }

}  // namespace store
