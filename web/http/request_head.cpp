/*
 * Reads just enough of a request's raw bytes to tell where its head ends and whether a chunked
 * body is complete. Both scans start again from the beginning of the bytes given and keep no state
 * between calls, so a caller can repeat them as more arrives. Malformed input is not reported as
 * an error here.
 */
#include "web/http/request_head.h"

#include <cctype>
#include <cstdint>

namespace web {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path as the routes match it: %XX decoded.
std::string decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two hex digits after the "%": "%2F" becomes "/", while a cut "%2" is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::optional<RequestHead> scan_head(std::string_view bytes) {
  size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  RequestHead head;
  head.size = end + 4;
  // Keeps the last header's own line end, so each search for "\r\n" in the loop below finds one
  // and eol + 2 stays within rest.
  std::string_view rest = bytes.substr(0, end + 2);
  size_t eol = rest.find("\r\n");
  std::string_view line = rest.substr(0, eol);
  rest.remove_prefix(eol + 2);
  size_t sp = line.find(' ');
  head.method = std::string(line.substr(0, sp));
  if (sp != std::string_view::npos) {
    std::string_view target = line.substr(sp + 1);
    target = target.substr(0, target.find(' '));
    head.path = decoded(target.substr(0, target.find('?')));
  }
  while (!rest.empty()) {
    eol = rest.find("\r\n");
    line = rest.substr(0, eol);
    rest.remove_prefix(eol + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
    // A repeated Content-Length overwrites the earlier one, so the last is kept.
    if (same_name(name, "Content-Length")) head.content_length = std::string(value);
    else if (same_name(name, "Transfer-Encoding")) head.chunked = true;
    else if (same_name(name, "Expect")) head.expects_continue = value == "100-continue";
  }
  return head;
}

bool chunked_body_ends(std::string_view bytes) {
  size_t at = 0;
  for (;;) {
    size_t eol = bytes.find("\r\n", at);
    if (eol == std::string_view::npos) return false;
    uint64_t size = 0;
    size_t i = at;
    for (; i < eol && hex_digit(bytes[i]) >= 0; ++i) {
      // Tested before each multiplication, this keeps size below 2^60, so neither the product nor
      // size + 2 further down can wrap.
      if (size >> 56) return true;  // absurd: the library refuses it
      size = size * 16 + static_cast<uint64_t>(hex_digit(bytes[i]));
    }
    // Whatever follows the digits on the size line, such as a chunk extension, is skipped.
    if (i == at) return true;  // no size: the library refuses it
    at = eol + 2;
    if (size == 0) {
      // Trailer lines up to an empty one.
      for (;;) {
        eol = bytes.find("\r\n", at);
        if (eol == std::string_view::npos) return false;
        if (eol == at) return true;
        at = eol + 2;
      }
    }
    // The 2 is the line end after the data. In "5\r\nhello\r\n0\r\n\r\n" the data starts at 3, the
    // next size line at 10, and the empty trailer line at 13 ends the body.
    if (bytes.size() - at < size + 2) return false;
    at += size + 2;
  }
}

}  // namespace web
