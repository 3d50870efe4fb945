// The first start of a new installation: the administrator's password, asked
// in a dialog twice (an empty one is refused) instead of on a console.
#pragma once

#include <optional>
#include <string>

// The language key of what is wrong with the two entries, or empty when
// they may be used.
std::string first_run_refusal(const std::string& password, const std::string& again);

// Shows the dialog (the window system must be started); the password, or
// nullopt when the owner cancelled. `address` is the page phones will open,
// shown for the owner.
std::optional<std::string> ask_first_password(const std::string& address);
