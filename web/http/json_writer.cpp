#include "web/http/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace web {

namespace {

void put_escape(std::string& out, unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out += buf;
}

// Decodes one UTF-8 sequence at s[i]; invalid bytes come out as U+FFFD.
unsigned next_code_point(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Continuation bytes to follow; -1 for a byte that cannot lead, such as a stray 0x80 to 0xBF.
  int extra = c >= 0xF8 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For E4 BD A0, extra is 2: 0xE4 & 0x0F gives 4,
  // then 0x13D, then 0x4F60.
  unsigned code = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: in C3
      // 22 the quote still gets its escape.
      ++i;
      return 0xFFFD;
    }
    code = (code << 6) | (b & 0x3F);
  }
  i += extra + 1;
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not text.
  static const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
  if (code < smallest[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0xFFFD;
  return code;
}

void put_string(std::string& out, const std::string& s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) put_escape(out, c);
          else out += static_cast<char>(c);
      }
      continue;
    }
    unsigned code = next_code_point(s, i);
    if (code > 0xFFFF) {
      code -= 0x10000;
      put_escape(out, 0xD800 + (code >> 10));
      put_escape(out, 0xDC00 + (code & 0x3FF));
    } else {
      put_escape(out, code);
    }
  }
  out += '"';
}

void put(std::string& out, const Json& j) {
  switch (j.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        put_string(out, it.key());
        out += ": ";
        put(out, it.value());
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& v : j) {
        if (!first) out += ", ";
        first = false;
        put(out, v);
      }
      out += ']';
      break;
    }
    case Json::value_t::string: put_string(out, j.get_ref<const std::string&>()); break;
    case Json::value_t::number_float: out += format_double(j.get<double>()); break;
    default: out += j.dump(); break;  // null, booleans, whole numbers
  }
}

}  // namespace

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Shortest text that reads back as the same double; fixed notation from
  // 1e-4 up to 1e16, scientific outside, as the pages' JSON readers expect.
  double mag = std::fabs(value);
  // Zero is below 1e-4 but must stay fixed, to come out as 0.0. Within these bounds fixed text is
  // short, so buf suffices and r.ec needs no check.
  bool scientific = mag != 0.0 && (mag < 1e-4 || mag >= 1e16);
  auto r = std::to_chars(buf, buf + sizeof buf, value,
                         scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (scientific) {
    // to_chars writes 1e+16 and 1e-05 already; make sure the mantissa is plain.
    return text;
  }
  // Keeps a whole double distinct from an integer: 300 becomes 300.0.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string to_json(const Json& value) {
  std::string out;
  put(out, value);
  return out;
}

}  // namespace web
