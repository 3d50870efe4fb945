/*
 * Looks up a request's values for a handler, parses the numeric ones and fills in the response.
 * Lookups try the query string before the form. Failures leave as HttpError: 400 for an absent
 * value, 500 for a malformed or out-of-range number.
 */
#include "web/http/call.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "web/http/http_error.h"

namespace web {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

long long parse_whole(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == e) throw HttpError(500, "not a whole number");
  // strtoll would stop quietly at the first other character: "12x" throws here instead of reading
  // as 12.
  for (size_t k = i; k < e; ++k)
    if (text[k] < '0' || text[k] > '9') throw HttpError(500, "not a whole number");
  // strtoll sets errno on overflow but never clears it, so a stale ERANGE would refuse a good
  // number.
  errno = 0;
  std::string digits = text.substr(b, e - b);
  long long v = std::strtoll(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) throw HttpError(500, "whole number out of range");
  return v;
}

int parse_whole_int(const std::string& text) {
  long long v = parse_whole(text);
  // With a 32-bit int, 2147483648 passes parse_whole and is refused here, before the cast could
  // change it.
  if (v < INT_MIN || v > INT_MAX) throw HttpError(500, "whole number out of range");
  return static_cast<int>(v);
}

std::optional<std::string> Call::value(const std::string& name) const {
  if (req.has_param(name)) return req.get_param_value(name);
  auto it = form.find(name);
  if (it != form.end()) return it->second;
  return std::nullopt;
}

std::string Call::required(const std::string& name) const {
  auto v = value(name);
  // Only absence throws: an empty value passes, and whole() then answers 500 for it.
  if (!v) throw HttpError(400, "missing value " + name);
  return std::move(*v);
}

std::string Call::take_required(const std::string& name) {
  // The request is const, so a query value is copied; only a form value can be moved.
  if (req.has_param(name)) return req.get_param_value(name);
  auto it = form.find(name);
  if (it == form.end()) throw HttpError(400, "missing value " + name);
  return std::move(it->second);
}

long long Call::whole(const std::string& name) const { return parse_whole(required(name)); }

int Call::whole_int(const std::string& name) const { return parse_whole_int(required(name)); }

void Call::text(const std::string& body_text) { res.set_content(body_text, TEXT_TYPE); }

void Call::json(const Json& value) { res.set_content(to_json(value), TEXT_TYPE); }

void Call::page(const std::string& template_name, const Json& values) {
  res.set_content(svc.templates.render(template_name, values), TEXT_TYPE);
}

void Call::redirect(const std::string& location) { res.set_redirect(location, 302); }

}  // namespace web
