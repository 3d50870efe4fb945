// Route values: the query string and a form body through the pipeline, and
// the helpers every handler reads them with. Only the statuses the pipeline
// maps may come back.
#include <cstdint>
#include <string>

#include "fuzz_service.h"
#include "web/http/http_error.h"

namespace {

// Splits the fuzz input at its first newline into a query string and a form body, posts both to
// one route and checks the handler's lookups. For three names, value() must find something exactly
// when the query or the form has the name; for two of them, whole() may fail only with 400 or 500.
void values(web::Call& c) {
  std::string out;
  for (const char* name : {"a", "n", "width"}) {
    if (auto v = c.value(name)) out += *v;
    if (c.value(name).has_value() != (c.req.has_param(name) || c.form.count(name) > 0)) __builtin_trap();
  }
  for (const char* name : {"n", "width"}) {
    try {
      out += std::to_string(c.whole(name));
    } catch (const web::HttpError& e) {
      if (e.status != 400 && e.status != 500) __builtin_trap();
    }
  }
  c.text(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static web::WebServer& srv = fuzzing::server({{.pattern = "/values", .methods = {"GET", "POST"}, .handler = values}});
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string query = fuzzing::one_line(input.substr(0, split));
  // A raw space would end the request target early; one_line has just made some out of line
  // breaks.
  for (char& c : query)
    if (c == ' ') c = '+';
  // Without a newline the whole input is the query and the body is empty.
  std::string body = split == std::string::npos ? "" : input.substr(split + 1);
  std::string answer = srv.serve_bytes("POST /values?" + query +
                                       " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  int status = fuzzing::status_of(answer);
  if (status != 200 && status != 400 && status != 413 && status != 414 && status != 500) __builtin_trap();
  return 0;
}
