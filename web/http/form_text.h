// A form-encoded body's values, as httplib's parse_query_text gives them
// (the same pairs for every body), without its copy of every pair and its
// one character at a time: a picture's data URL is a value of megabytes.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace web {

void parse_form_text(const std::string& body, httplib::Params& form);
// The same pairs, the largest value decoded in place in the body's own
// storage and moved into the form: no second copy of a picture's megabytes.
// The body is left empty.
void parse_form_text(std::string&& body, httplib::Params& form);

// A value percent-decoded as httplib decodes it: %XX, %uXXXX as UTF-8
// (nothing for a surrogate), "+" as a space, anything else as it is.
std::string decode_form_value(std::string_view s);

}  // namespace web
