// Stored passwords: argon2id strings; anything else is a plain-text password
// from an older database.
#pragma once

#include <string>

namespace store {

std::string hash_password(const std::string& password);
bool is_password_hash(const std::string& stored);
// Compares in constant time for plain text; an empty password never matches
// a hash.
bool password_matches(const std::string& stored, const std::string& given);

}  // namespace store
