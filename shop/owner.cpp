#include "shop/owner.h"

#include <algorithm>

#include "store/database.h"
#include "store/passwords.h"

namespace shop {

namespace {

// Characters of a UTF-8 text: bytes that do not continue a character.
size_t characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char b) { return (b & 0xC0) != 0x80; }));
}

}  // namespace

std::optional<long long> check_owner_login(const Shop& shop, const std::string& name, const std::string& password,
                                           bool ahead) {
  if (!store::check_login(shop.database(), name, password, ahead)) return std::nullopt;
  return store::read_session_generation(shop.database(), name).value_or(0);
}

std::optional<long long> session_generation(const Shop& shop, const std::string& name) {
  return store::read_session_generation(shop.database(), name);
}

void end_sessions(const Shop& shop, const std::string& name) {
  store::advance_session_generation(shop.database(), name);
}

PasswordChangeResult change_password(const Shop& shop, const std::string& name, const std::string& old_password,
                                     const std::string& new_password) {
  auto stored = store::read_password(shop.database(), name);
  if (!stored) return {PasswordChange::no_such_user};
  if (!store::password_matches(*stored, old_password)) return {PasswordChange::wrong_password};
  if (new_password.empty()) return {PasswordChange::empty};
  if (characters(new_password) < MIN_PASSWORD_LENGTH) return {PasswordChange::too_short};
  return {PasswordChange::changed, store::write_password(shop.database(), name, new_password)};
}

}  // namespace shop
