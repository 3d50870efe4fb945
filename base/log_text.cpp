/*
 * Copies the value byte by byte between two quotes, putting escapes in place of quotes,
 * backslashes and control bytes.
 */
#include "base/log_text.h"

#include <cstdio>

std::string log_text(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (char ch : value) {
    // Unsigned, because where char is signed a UTF-8 byte from 0x80 up would be negative and pass
    // the test for below 0x20.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          // Byte 0x1b becomes the four characters \x1b.
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += ch;  // UTF-8 stays readable
        }
    }
  }
  out += '"';
  return out;
}
