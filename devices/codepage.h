// Reading text in the system's default code page, as an ANSI program on the
// shop's PC would.
#pragma once

#include <string>

namespace devices {

// The bytes decoded from the system's default code page into characters.
// Throws std::runtime_error when they are not text in that code page.
std::u32string decode_system_text(const std::string& bytes);

// The characters as UTF-8.
std::string to_utf8(std::u32string_view chars);

}  // namespace devices
