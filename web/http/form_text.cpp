#include "web/http/form_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace web {

namespace {

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The pieces between `delimiter`, spaces and tabs trimmed, empty ones left out.
// The delimiter is looked for with find (memchr): a picture's value is
// megabytes without one.
template <class Fn>
void split(std::string_view s, char delimiter, Fn fn) {
  size_t begin = 0;
  for (;;) {
    size_t i = std::min(s.find(delimiter, begin), s.size());
    size_t b = begin, e = i;
    while (b < e && is_space_or_tab(s[b])) ++b;
    while (e > b && is_space_or_tab(s[e - 1])) --e;
    if (b < e) fn(s.substr(b, e - b));
    if (i == s.size()) return;
    begin = i + 1;
  }
}

bool hex_value(std::string_view s, size_t at, size_t digits, int& value) {
  value = 0;
  for (size_t k = 0; k < digits; ++k) {
    if (at + k >= s.size()) return false;
    char c = s[at + k];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return false;
    value = value * 16 + v;
  }
  return true;
}

// Writes at `out` and returns the end.
char* put_utf8(char* out, int code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xc0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0xd800 || code >= 0xe000) {
    *out++ = static_cast<char>(0xe0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    *out++ = static_cast<char>(0x80 | (code & 0x3f));
  }
  return out;
}

// A high bit set in each byte of w that is b; the lowest set bit marks the
// first such byte exactly (bits above it may be set for other bytes too).
uint64_t bytes_of(uint64_t w, char b) {
  constexpr uint64_t ONES = 0x0101010101010101u, HIGHS = 0x8080808080808080u;
  uint64_t v = w ^ (ONES * static_cast<unsigned char>(b));
  return (v - ONES) & ~v & HIGHS;
}

// Decodes s to `out` and returns the length written; `out` has room for
// s.size() bytes. No escape decodes to more bytes than it takes (%uXXXX to
// at most 3), so `out` may also be s itself or anywhere before it in the
// same buffer (`in_place`). Plain bytes go eight at a time: in a picture's
// data URL an escape comes every 15 to 30 bytes.
size_t decode_to(std::string_view s, char* out, bool in_place) {
  static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
  char* const start = out;
  size_t i = 0;
  while (i < s.size()) {
    while (s.size() - i >= 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      uint64_t escapes = bytes_of(w, '%') | bytes_of(w, '+');
      size_t plain = escapes ? static_cast<size_t>(std::countr_zero(escapes)) / 8 : 8;
      // The whole word, unless in place the output lies over input not yet
      // read: it lags by less than a word.
      if (plain == 8 || !in_place || s.data() + i - out >= 8)
        std::memcpy(out, &w, 8);
      else
        std::memcpy(out, &w, plain);
      out += plain;
      i += plain;
      if (plain < 8) break;
    }
    if (i == s.size()) break;
    int value = 0;
    if (s[i] == '+') {
      *out++ = ' ';
      i += 1;
    } else if (s[i] != '%') {
      *out++ = s[i];
      i += 1;
    } else if (i + 1 < s.size() && s[i + 1] == 'u' && hex_value(s, i + 2, 4, value)) {
      out = put_utf8(out, value);
      i += 6;
    } else if (i + 1 < s.size() && s[i + 1] != 'u' && hex_value(s, i + 1, 2, value)) {
      *out++ = static_cast<char>(value);
      i += 3;
    } else {
      *out++ = '%';
      i += 1;
    }
  }
  return static_cast<size_t>(out - start);
}

struct Pair {
  std::string_view name, value;
};

// The pairs of a body, in order, as httplib takes them.
std::vector<Pair> form_pairs(std::string_view body) {
  std::vector<Pair> pairs;
  // A pair given again is left out, as httplib leaves it out.
  std::set<std::string_view> seen;
  split(body, '&', [&](std::string_view pair) {
    if (!seen.insert(pair).second) return;
    std::optional<std::string_view> key;
    std::string_view value;
    // The first piece is the name and the last the value ("a=b=c" is a: c).
    split(pair, '=', [&](std::string_view piece) {
      if (!key)
        key = piece;
      else
        value = piece;
    });
    if (key) pairs.push_back({*key, value});
  });
  return pairs;
}

// A value percent-decoded as httplib decodes it: %XX, %uXXXX as UTF-8
// (nothing for a surrogate), "+" as a space, anything else as it is.
std::string decode_form_value(std::string_view s) {
  std::string out(s.size(), '\0');
  out.resize(decode_to(s, out.data(), false));
  return out;
}

}  // namespace

void parse_form_text(std::string&& body, httplib::Params& form) {
  std::vector<Pair> pairs = form_pairs(body);
  if (pairs.empty()) {
    body.clear();
    return;
  }
  auto largest = std::max_element(pairs.begin(), pairs.end(),
                                  [](const Pair& a, const Pair& b) { return a.value.size() < b.value.size(); });
  std::vector<std::pair<std::string, std::string>> decoded;
  decoded.reserve(pairs.size());
  for (auto it = pairs.begin(); it != pairs.end(); ++it)
    decoded.emplace_back(decode_form_value(it->name), it == largest ? std::string() : decode_form_value(it->value));
  // Every other piece is copied out by now.
  body.resize(decode_to(largest->value, body.data(), true));
  decoded[largest - pairs.begin()].second = std::move(body);
  body.clear();
  for (auto& [name, value] : decoded) form.emplace(std::move(name), std::move(value));
}

}  // namespace web
