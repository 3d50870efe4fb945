#include "web/data_url.h"

#include <array>

namespace web {

namespace {

constexpr int NOT_BASE64 = -1;

constexpr std::array<int, 128> make_table() {
  std::array<int, 128> t{};
  for (auto& v : t) v = NOT_BASE64;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  return t;
}

constexpr std::array<int, 128> TABLE = make_table();

}  // namespace

std::optional<std::string> decode_data_url(const std::string& url) {
  size_t comma = url.find(',');
  if (comma == std::string::npos) return std::nullopt;
  std::string out;
  out.reserve((url.size() - comma) / 4 * 3);
  unsigned group = 0;  // bits of the group so far
  int filled = 0;      // characters of the group so far
  int pads = 0;        // "=" seen since the last data character
  for (size_t i = comma + 1; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c >= 128) return std::nullopt;
    if (c == '=') {
      // A "=" where no data can end (the first or second place of a group)
      // is skipped like any other stray character.
      if (filled >= 2 && filled + ++pads >= 4) return out;
      continue;
    }
    int v = TABLE[c];
    if (v == NOT_BASE64) continue;
    pads = 0;
    group = group << 6 | static_cast<unsigned>(v);
    if (++filled == 2) {
      out.push_back(static_cast<char>(group >> 4));
      group &= 0xf;
    } else if (filled == 3) {
      out.push_back(static_cast<char>(group >> 2));
      group &= 0x3;
    } else if (filled == 4) {
      out.push_back(static_cast<char>(group));
      group = 0;
      filled = 0;
    }
  }
  if (filled != 0) return std::nullopt;
  return out;
}

}  // namespace web
