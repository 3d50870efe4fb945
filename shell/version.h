// The program's own version, as the version tab shows it and the version
// check compares it.
#pragma once

#include <string>

inline constexpr double APP_VERSION = 1.6;
inline constexpr const char* APP_VERSION_LABEL = "1.6";
inline constexpr const char* VER_DATE = "2022-04-26";

// A version number in its shortest decimal form with at least one digit
// after the point: 1.7, 2.0, 1.65.
std::string version_text(double version);
