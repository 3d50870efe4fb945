/*
 * Checks upload extensions, reduces a name to a plain ASCII one, and builds the download header.
 * The first two work apart: allowed_file looks at the name as given, while secure_filename may
 * change it or return an empty string, which the caller must handle. secure_filename works in a
 * fixed order: reduce to ASCII, join the words, filter, trim, then guard device names.
 */
#include "web/formats/file_names.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace web {

namespace {

// Longest compatibility decomposition of one character is 18.
constexpr size_t MAX_DECOMPOSITION = 32;

const std::array<const char*, 11> WINDOWS_DEVICE_FILES{"CON",  "AUX",  "COM1", "COM2", "COM3", "COM4",
                                                       "LPT1", "LPT2", "LPT3", "PRN",  "NUL"};

// The information separators count as white space too, as they do for
// Unicode.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

bool is_kept(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// The ASCII that remains after compatibility decomposition. Bytes that are
// not UTF-8 are dropped like any other character outside ASCII.
std::string ascii_of(const std::string& text) {
  std::string out;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // An invalid sequence costs one byte, so decoding picks up again at the next valid character.
    if (n <= 0) {
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t parts[MAX_DECOMPOSITION];
    // Splits accented letters and ligatures so that their ASCII part survives: "é" becomes "e"
    // plus a combining accent that is then dropped, and the "ﬁ" ligature becomes "fi".
    utf8proc_ssize_t m = utf8proc_decompose_char(
        cp, parts, MAX_DECOMPOSITION, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), nullptr);
    // The result may be negative for an error or larger than the buffer; the bound then gives no
    // pass, or stops at the buffer's end.
    for (utf8proc_ssize_t i = 0; i >= 0 && i < std::min<utf8proc_ssize_t>(m, MAX_DECOMPOSITION); ++i)
      if (parts[i] >= 0 && parts[i] < 0x80) out.push_back(static_cast<char>(parts[i]));
    p += n;
    left -= n;
  }
  return out;
}

// Leaves out "%", "'" and "*", which have a meaning of their own in the extended header value.
bool is_attr_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool allowed_file(const std::string& filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = filename.substr(dot + 1);
  return std::find(ALLOW_FILE_EXTENSIONS.begin(), ALLOW_FILE_EXTENSIONS.end(), ext) != ALLOW_FILE_EXTENSIONS.end();
}

std::string secure_filename(const std::string& filename) {
  std::string ascii = ascii_of(filename);
  std::replace(ascii.begin(), ascii.end(), '/', ' ');
  std::replace(ascii.begin(), ascii.end(), '\\', ' ');

  std::string joined;
  bool pending_gap = false;
  for (char c : ascii) {
    if (is_space(c)) {
      // A run of white space becomes one "_", written only when another character follows, so
      // leading and trailing runs leave nothing.
      pending_gap = !joined.empty();
      continue;
    }
    if (pending_gap) joined.push_back('_');
    pending_gap = false;
    joined.push_back(c);
  }

  std::string kept;
  std::copy_if(joined.begin(), joined.end(), std::back_inserter(kept), is_kept);
  // Trimming removes what is left of parent-folder steps: "../../etc/passwd" has become
  // ".._.._etc_passwd" and ends as "etc_passwd".
  size_t b = kept.find_first_not_of("._");
  if (b == std::string::npos) return "";
  size_t e = kept.find_last_not_of("._");
  std::string name = kept.substr(b, e - b + 1);

  // Windows reserves device names in either case and with an extension, so the part before the
  // first "." is compared in upper case: "con.plt" becomes "_con.plt". This comes after the trim,
  // which would take the "_" away again.
  std::string stem = name.substr(0, name.find('.'));
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  if (std::find(WINDOWS_DEVICE_FILES.begin(), WINDOWS_DEVICE_FILES.end(), stem) != WINDOWS_DEVICE_FILES.end())
    name = "_" + name;
  return name;
}

std::string attachment_disposition(const std::string& filename) {
  std::string plain;
  bool only_plain = true;
  for (unsigned char c : filename) {
    // Quotes, backslashes, control characters and bytes outside ASCII are left out of the quoted
    // form, and one of them is enough to add the encoded form.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
      plain.push_back(static_cast<char>(c));
    else
      only_plain = false;
  }
  std::string value = "attachment; filename=\"" + plain + "\"";
  if (only_plain) return value;
  static const char* HEX = "0123456789ABCDEF";
  std::string encoded;
  // Works on the UTF-8 bytes: "é.plt" becomes "%C3%A9.plt", beside a plain form of ".plt".
  for (unsigned char c : filename) {
    if (is_attr_char(c)) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(HEX[c >> 4]);
      encoded.push_back(HEX[c & 0xF]);
    }
  }
  return value + "; filename*=UTF-8''" + encoded;
}

}  // namespace web
