// The shop owner's account: logging in, the sessions a log-in gives, and
// changing the password.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "shop/shop.h"

namespace shop {

// The shortest new password taken; the management page says so and checks
// it first.
inline constexpr size_t MIN_PASSWORD_LENGTH = 8;

// The user's session generation when the name and the password match; none
// otherwise (also when too many log-ins are being checked at once). `ahead`
// as for store::check_login.
std::optional<long long> check_owner_login(const Shop& shop, const std::string& name, const std::string& password,
                                           bool ahead);
// The generation a session of the user must carry; none for no such user.
std::optional<long long> session_generation(const Shop& shop, const std::string& name);
// Ends every session of the user.
void end_sessions(const Shop& shop, const std::string& name);

enum class PasswordChange { changed, no_such_user, wrong_password, empty, too_short };
struct PasswordChangeResult {
  PasswordChange result;
  long long generation = 0;  // the user's new session generation, once changed
};
// Stores `new_password` when `old_password` is the user's and the new one
// is long enough (in characters); the change ends every session of the user.
PasswordChangeResult change_password(const Shop& shop, const std::string& name, const std::string& old_password,
                                     const std::string& new_password);

}  // namespace shop
