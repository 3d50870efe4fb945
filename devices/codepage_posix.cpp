// The locale's character set through iconv.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "devices/codepage.h"

namespace devices {

namespace {

constexpr size_t DECODE_CHUNK_CHARS = 4096;

// The character set of the locale the environment names, read without
// touching the process's own locale (other threads use it).
std::string system_charset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return "UTF-8";
  std::string charset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  // The C locale only means that nobody chose one; its ASCII would refuse
  // every file with a non-ASCII comment, so read such files as UTF-8.
  if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII") return "UTF-8";
  return charset;
}

}  // namespace

std::u32string decode_system_text(const std::string& bytes) {
  std::string charset = system_charset();
  iconv_t cd = iconv_open("UTF-32LE", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("no converter from " + charset + ": " + std::strerror(errno));
  std::u32string out;
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  unsigned char buffer[DECODE_CHUNK_CHARS * 4];
  while (in_left > 0) {
    char* o = reinterpret_cast<char*>(buffer);
    size_t o_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    int err = errno;
    size_t produced = sizeof buffer - o_left;
    for (size_t i = 0; i + 3 < produced; i += 4)
      out.push_back(static_cast<char32_t>(buffer[i] | buffer[i + 1] << 8 | buffer[i + 2] << 16 |
                                          static_cast<uint32_t>(buffer[i + 3]) << 24));
    if (r == static_cast<size_t>(-1) && err != E2BIG) {
      iconv_close(cd);
      throw std::runtime_error("not " + charset + " text at byte " + std::to_string(bytes.size() - in_left));
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace devices
