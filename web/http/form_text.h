// A form-encoded body's values, as httplib's parse_query_text gives them
// (the same pairs for every body), without its copy of every pair and its
// one character at a time: a picture's data URL is a value of megabytes.
#pragma once

#include <httplib.h>

#include <string>

namespace web {

// The largest value is decoded in place in the body's own storage and moved
// into the form: no second copy of a picture's megabytes. The body is left
// empty.
void parse_form_text(std::string&& body, httplib::Params& form);

}  // namespace web
