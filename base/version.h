// The program's own version, as the version tab shows it and the version
// check compares it.
#pragma once

#include <string>

#include "app_version.h"  // generated from the project's version by CMake

// A version number in its shortest decimal form with at least one digit
// after the point: 1.7, 2.0, 1.65.
std::string version_text(double version);
