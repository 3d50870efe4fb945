#include "web/http/form_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A bit for each '%' or '+' among the 64 bytes at p, the first byte's
// lowest: in a picture's data URL an escape comes every 15 to 30 bytes, so
// a window this wide mostly holds the next few.
uint64_t escapes_in(const char* p) {
  uint64_t found = 0;
#if defined(__SSE2__)
  const __m128i percent = _mm_set1_epi8('%'), plus = _mm_set1_epi8('+');
  for (int k = 0; k < 4; ++k) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(w, percent), _mm_cmpeq_epi8(w, plus));
    found |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit))) << (16 * k);
  }
#else
  for (int i = 0; i < 64; ++i)
    if (p[i] == '%' || p[i] == '+') found |= uint64_t{1} << i;
#endif
  return found;
}

// The value of each byte as a hex digit; -1 for none.
constexpr std::array<signed char, 256> HEX_DIGITS = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                           : -1);
  return t;
}();

// Decodes s[i] at `out`, with the rest of its escape when it begins one;
// where the input goes on.
size_t decode_one(std::string_view s, size_t i, char*& out) {
  int value = 0;
  if (s[i] == '%' && s.size() - i >= 3) {
    // %XX, nearly every escape.
    int high = HEX_DIGITS[static_cast<unsigned char>(s[i + 1])], low = HEX_DIGITS[static_cast<unsigned char>(s[i + 2])];
    if ((high | low) >= 0) {
      *out++ = static_cast<char>(high * 16 + low);
      return i + 3;
    }
  }
  if (s[i] == '+') {
    *out++ = ' ';
  } else if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == 'u' && hex_value(s, i + 2, 4, value)) {
    out = put_utf8(out, value);
    return i + 6;
  } else {
    // A broken escape's '%', or a plain byte.
    *out++ = s[i];
  }
  return i + 1;
}

// Decodes s to `out` and returns where the output ends; `out` has room for
// s.size() bytes. No escape decodes to more bytes than it takes (%uXXXX to
// at most 3), so `out` may also be s itself or anywhere before it in the
// same buffer (`in_place`). Plain bytes are copied 64 at a time, and the
// escapes among each 64 found at once; in place only where the output lags
// the input by 64 bytes at least.
char* decode_to(std::string_view s, char* out, bool in_place) {
  const char* const p = s.data();
  size_t in = 0;
  while (in < s.size()) {
    // The copies read 64 bytes from `in`, which stays within the window.
    if (s.size() - in < 128 || (in_place && p + in - out < 64)) {
      in = decode_one(s, in, out);
      continue;
    }
    const size_t base = in;
    uint64_t found = escapes_in(p + base);
    for (;;) {
      size_t at = found ? static_cast<size_t>(std::countr_zero(found)) : 64;
      std::memcpy(out, p + in, 64);
      out += base + at - in;
      in = base + at;
      if (at == 64) break;
      in = decode_one(s, in, out);
      if (in - base >= 64) break;
      found &= ~uint64_t{0} << (in - base);
    }
  }
  return out;
}

// A value this large is decoded in PARTS on threads of their own, each in
// place in its own part, and the parts then moved together: a picture's
// data URL of 6.8 MB took 1.6 ms on one thread, 1.0 so.
constexpr size_t DECODE_APART_FROM = 1u << 20;
constexpr size_t PARTS = 4;
// How far a part's beginning is looked for: a value of '%' only has none.
constexpr size_t PART_SEARCH = 4096;

// Decodes s in place, to `out` at or before it; where the output ends.
char* decode_in_place(std::string_view s, char* out) {
  if (s.size() < DECODE_APART_FROM) return decode_to(s, out, true);
  // A part begins where no '%' is among the 5 bytes before: no escape runs
  // over it, and decoding the parts apart gives what decoding s does.
  std::vector<size_t> starts{0};
  for (size_t k = 1; k < PARTS; ++k) {
    const size_t from = std::max(s.size() * k / PARTS, starts.back() + 5);
    size_t at = from;
    while (at < s.size() && at - from < PART_SEARCH && s.substr(at - 5, 5).find('%') != std::string_view::npos) ++at;
    if (at < s.size() && at - from < PART_SEARCH) starts.push_back(at);
  }
  starts.push_back(s.size());
  char* const base = const_cast<char*>(s.data());
  std::vector<char*> ends(starts.size() - 1);
  auto decode_part = [&](size_t k) {
    ends[k] = decode_to(s.substr(starts[k], starts[k + 1] - starts[k]), k == 0 ? out : base + starts[k], true);
  };
  std::vector<std::thread> threads;
  for (size_t k = 1; k < ends.size(); ++k) {
    try {
      threads.emplace_back(decode_part, k);
    } catch (const std::system_error&) {
      decode_part(k);
    }
  }
  decode_part(0);
  for (auto& t : threads) t.join();
  char* end = ends[0];
  for (size_t k = 1; k < ends.size(); ++k) {
    size_t n = static_cast<size_t>(ends[k] - (base + starts[k]));
    std::memmove(end, base + starts[k], n);
    end += n;
  }
  return end;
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
  out.resize(decode_to(s, out.data(), false) - out.data());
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
  body.resize(decode_in_place(largest->value, body.data()) - body.data());
  decoded[largest - pairs.begin()].second = std::move(body);
  body.clear();
  for (auto& [name, value] : decoded) form.emplace(std::move(name), std::move(value));
}

}  // namespace web
