/*
 * Turns text into what may go out in a request line or a form body. split_url cuts a URL into
 * origin, host and target, and passes path and query separately through their encoders, because
 * "?" has a different meaning in each. Escapes already present are kept there, while form_encode
 * takes its input as raw text and escapes every "%".
 */
#include "outside/url_encoding.h"

#include <stdexcept>

namespace web {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char c) {
  out += '%';
  out += HEX_DIGITS[c >> 4];
  out += HEX_DIGITS[c & 15];
}

// Characters that a query may carry as they are; the rest (blanks, controls,
// bytes of non-ASCII characters, quotes, "#") would break the request line or
// be read as a fragment.
bool allowed_in_query(unsigned char c) {
  if (is_unreserved(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
      return true;
    default:
      return false;
  }
}

std::string query_encode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A "%" stays only with two hex digits behind it: "%41" passes unchanged, while "100%" becomes
    // "100%25".
    if (allowed_in_query(c) || (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])))
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

// The host of scheme://host[:port], without brackets or port.
std::string host_of(const std::string& origin) {
  std::string authority = origin.substr(origin.find("://") + 3);
  // An IPv6 host has colons of its own, so the brackets mark its end: "[::1]:8080" gives "::1".
  if (!authority.empty() && authority.front() == '[') return authority.substr(1, authority.find(']') - 1);
  return authority.substr(0, authority.rfind(':') == std::string::npos ? authority.size() : authority.rfind(':'));
}

}  // namespace

std::string url_path_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A "?" left in the path would start the query, so it becomes "%3F".
    bool keep = allowed_in_query(c) && c != '?';
    if (c == '%') keep = i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
    if (keep)
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

std::string form_encode(const FormFields& fields) {
  auto encode = [](std::string& out, const std::string& text) {
    // Unsigned, so that bytes above 127 give valid indexes into HEX_DIGITS. A literal "+" is
    // escaped to "%2B", since a bare one stands for a blank: "a b+c" gives "a+b%2Bc".
    for (unsigned char c : text) {
      if (is_unreserved(c))
        out += static_cast<char>(c);
      else if (c == ' ')
        out += '+';
      else
        append_escape(out, c);
    }
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    // Even an empty name and value leave "=" in the body, so this test fails only before the first
    // pair.
    if (!body.empty()) body += '&';
    encode(body, name);
    body += '=';
    encode(body, value);
  }
  return body;
}

OutsideUrl split_url(const std::string& url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) throw std::invalid_argument("not an absolute URL: " + url);
  std::string scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") throw std::invalid_argument("not an http or https URL: " + url);
  size_t host_begin = scheme_end + 3;
  size_t host_end = url.find_first_of("/?#", host_begin);
  if (host_end == std::string::npos) host_end = url.size();
  if (host_end == host_begin) throw std::invalid_argument("URL without a host: " + url);
  OutsideUrl split{url.substr(0, host_end), "", ""};
  split.host = host_of(split.origin);
  std::string rest = url.substr(host_end);
  // Cut before the search for "?", as one inside the fragment starts no query.
  size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.resize(fragment);
  size_t query = rest.find('?');
  std::string path = url_path_encode(rest.substr(0, query));
  split.target = path.empty() ? "/" : path;
  if (query != std::string::npos) {
    split.target += '?';
    split.target += query_encode(std::string_view(rest).substr(query + 1));
  }
  return split;
}

}  // namespace web
