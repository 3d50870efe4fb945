// Stored passwords: argon2id strings; anything else is a plain-text password
// from an older database.
#pragma once

#include <optional>
#include <string>

namespace store {

// Each hash takes 64 MiB and tens of milliseconds of a core: a burst of
// log-ins would otherwise take every byte of memory. At most HASH_SLOTS run at
// once; a log-in waits for a slot behind at most HASH_QUEUE others and is
// refused beyond them. Other callers always wait.
inline constexpr int HASH_SLOTS = 1;
inline constexpr int HASH_QUEUE = 8;

std::string hash_password(const std::string& password);
bool is_password_hash(const std::string& stored);
// Compares in constant time for plain text; an empty password never matches
// a hash.
bool password_matches(const std::string& stored, const std::string& given);

enum class PasswordCheck { match, mismatch, busy };
// The log-in comparison. Runs exactly one hash whatever is stored (nullopt:
// no such user; plain text), so that the time taken does not tell which
// names exist. `busy` when every slot and the queue are taken. `ahead`: the
// caller comes before those that do not (see HashSlots).
PasswordCheck check_password(const std::optional<std::string>& stored, const std::string& given, bool ahead = true);

// Hashes run since the start, for diagnostics and tests.
long long hashes_run();

}  // namespace store
