#include "base/settings_edit.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <toml.hpp>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A TOML basic string.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string literal(const SettingValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return quoted(*s);
  if (const auto* n = std::get_if<long long>(&value)) return std::to_string(*n);
  std::string out = "[";
  for (const auto& item : std::get<std::vector<std::string>>(value)) {
    if (out.size() > 1) out += ", ";
    out += quoted(item);
  }
  return out + "]";
}

// The end of the value that starts at `from`: past its strings and nested
// brackets, which may span lines; before the blanks and comment after it.
size_t value_end(const std::string& text, size_t from) {
  int depth = 0;
  size_t i = from, last = from;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      bool triple = text.compare(i, 3, std::string(3, c)) == 0;
      std::string close = triple ? std::string(3, c) : std::string(1, c);
      size_t j = i + close.size();
      while (j < text.size() && text.compare(j, close.size(), close) != 0) j += (c == '"' && text[j] == '\\') ? 2 : 1;
      i = std::min(text.size(), j + close.size());
      last = i;
      continue;
    }
    if (c == '#') {  // a comment: to the end of its line
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '\n' && depth == 0) break;
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    if (!is_blank(c) && c != '\n' && c != '\r') last = i + 1;
    ++i;
  }
  return last;
}

void check_parses(const std::string& text) {
  std::istringstream in(text);
  try {
    (void)toml::parse(in, "settings");
  } catch (const std::exception& e) {
    throw std::invalid_argument(e.what());
  }
}

}  // namespace

std::string set_setting(const std::string& text, const std::string& key, const SettingValue& value) {
  check_parses(text);
  std::string out = text;
  size_t line = 0, first_table = std::string::npos;
  while (line < out.size()) {
    size_t eol = out.find('\n', line);
    size_t end = eol == std::string::npos ? out.size() : eol;
    size_t i = line;
    while (i < end && is_blank(out[i])) ++i;
    if (i < end && out[i] == '[') {
      first_table = line;
      break;
    }
    if (out.compare(i, key.size(), key) == 0) {
      size_t j = i + key.size();
      while (j < end && is_blank(out[j])) ++j;
      if (j < end && out[j] == '=') {
        ++j;
        while (j < end && is_blank(out[j])) ++j;
        size_t value_to = value_end(out, j);
        out.replace(j, value_to - j, literal(value));
        check_parses(out);
        return out;
      }
    }
    // A value spanning lines is passed whole.
    size_t eq = out.find('=', i);
    line = end + 1;
    if (eq != std::string::npos && eq < end && i < end && out[i] != '#') {
      size_t value_to = value_end(out, eq + 1);
      size_t next = out.find('\n', value_to);
      line = next == std::string::npos ? out.size() : next + 1;
    }
  }
  std::string added = key + " = " + literal(value) + "\n";
  if (first_table == std::string::npos) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += added;
  } else {
    out.insert(first_table, added + "\n");
  }
  check_parses(out);
  return out;
}

std::optional<std::string> host_problem(const std::string& host) {
  if (host.empty()) return std::nullopt;
  std::string name = host;
  if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    std::string port = host.substr(colon + 1);
    name = host.substr(0, colon);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stol(port) < 1 || std::stol(port) > 65535)
      return "the port must be a number from 1 to 65535";
  }
  if (name.empty() || name.size() > 253) return "no host name";
  size_t label = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      if (label == 0 || label > 63) return "a part of the host name is empty or too long";
      if (name[i - 1] == '-' || name[i - label] == '-') return "a part of the host name begins or ends with '-'";
      label = 0;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '-') return "a host name holds only letters, digits, '-' and '.'";
    ++label;
  }
  return std::nullopt;
}

std::optional<std::string> blt_key_problem(const std::string& key) {
  if (key.empty() || key.size() == 8) return std::nullopt;
  return "the key must be 8 characters";
}
