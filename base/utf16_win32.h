// Text between the program (UTF-8) and the Win32 wide-character calls
// (UTF-16). The one place that converts, so that a failed conversion is never
// taken for an empty name.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Throws std::runtime_error for text that is not valid UTF-8.
std::wstring utf16_text(std::string_view utf8);

// Throws std::runtime_error for text that is not valid UTF-16 (a lone
// surrogate).
std::string utf8_text(std::wstring_view utf16);
