// The ANSI code page through MultiByteToWideChar.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <stdexcept>

#include "devices/codepage.h"

namespace devices {

std::u32string decode_system_text(const std::string& bytes) {
  // MultiByteToWideChar fails on a length of 0, which would be reported as bad text.
  if (bytes.empty()) return {};
  if (bytes.size() > static_cast<size_t>(MAXINT)) throw std::runtime_error("text too long to decode");
  // With no output buffer this call only counts the UTF-16 units needed; the flag makes invalid
  // bytes fail, giving 0, instead of being replaced.
  int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n == 0) throw std::runtime_error("not text in the ANSI code page " + std::to_string(GetACP()));
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  // UTF-16 to characters: a surrogate pair is one character.
  std::u32string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
      char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner is
        // passed on unchanged.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace devices
