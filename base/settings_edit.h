// Changes settings in the text of a settings file the way a person editing it
// would: the value of one top-level key is replaced in its line, and every
// other line (comments, keys we do not know, tables) stays as it was.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

using SettingValue = std::variant<std::string, long long, std::vector<std::string>>;

// The text with `key` (a key before the first table) set to `value`: its
// value replaced where the key is, a comment after it kept; a key not yet in
// the text is added before the first table. Throws std::invalid_argument
// when the text does not parse as a settings file.
std::string set_setting(const std::string& text, const std::string& key, const SettingValue& value);

// Checks of what a person types into the settings, as the program reads it:
// nullopt when it is fine, else why not (in English, for the log and tests;
// the window shows its own text).
// A host name or IPv4 address, optionally with ":port"; empty is allowed.
std::optional<std::string> host_problem(const std::string& host);
// The .blt key: empty, or exactly 8 characters.
std::optional<std::string> blt_key_problem(const std::string& key);
