#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "base/utf16_win32.h"

#include <windows.h>

namespace {

int length_of(std::size_t size) {
  if (size > static_cast<std::size_t>(MAXINT)) throw std::runtime_error("text too long to convert");
  return static_cast<int>(size);
}

}  // namespace

std::wstring utf16_text(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size = length_of(utf8.size());
  // Both calls report failure as 0; without the flag a bad byte would turn
  // into U+FFFD and open the wrong file or printer.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) throw std::runtime_error("not UTF-8 text (error " + std::to_string(GetLastError()) + ")");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), n) != n)
    throw std::runtime_error("cannot convert UTF-8 text (error " + std::to_string(GetLastError()) + ")");
  return out;
}

std::string utf8_text(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int size = length_of(utf16.size());
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) throw std::runtime_error("not UTF-16 text (error " + std::to_string(GetLastError()) + ")");
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, out.data(), n, nullptr, nullptr) != n)
    throw std::runtime_error("cannot convert UTF-16 text (error " + std::to_string(GetLastError()) + ")");
  return out;
}
