// The Range header on a body the library cuts: one range at most, inside the
// body, with a Content-Range that says what was sent.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_service.h"

namespace {

// Sends the fuzz bytes as a Range header on a GET of a fixed 1000-byte body and traps when status,
// Content-Range and body disagree. The handler hands over the full text, so the cutting is the
// server's work, and the entry point compares the answer with the same static string. A 206 must
// match the slice it names, a 200 the full text, and a 416 may name only the total; a 400 passes
// and other statuses trap.
const std::string& whole_body() {
  static const std::string body = [] {
    std::string b;
    for (int i = 0; i < 100; ++i) b += "0123456789";
    return b;
  }();
  return body;
}

void file(web::Call& c) { c.text(whole_body()); }

[[noreturn]] void fail(const std::string& answer) {
  std::fprintf(stderr, "answer:\n%s\n", answer.substr(0, 600).c_str());
  __builtin_trap();
}

// Looks only at the header block: a match after the blank line belongs to the body and counts as
// absent.
std::string header(const std::string& answer, const std::string& name) {
  size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > answer.find("\r\n\r\n")) return {};
  at += name.size() + 4;
  return answer.substr(at, answer.find("\r\n", at) - at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static web::WebServer& srv = fuzzing::server({{.pattern = "/file", .methods = {"GET"}, .handler = file}});
  std::string range = fuzzing::one_line(std::string(reinterpret_cast<const char*>(data), size));
  std::string answer = srv.serve_bytes("GET /file HTTP/1.1\r\nHost: x\r\nRange: " + range + "\r\n\r\n");
  int status = fuzzing::status_of(answer);
  std::string body = fuzzing::body_of(answer);
  if (body.size() > whole_body().size()) fail(answer);
  if (status == 206) {
    unsigned long long first = 0, last = 0, total = 0;
    if (std::sscanf(header(answer, "Content-Range").c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) != 3)
      fail(answer);
    if (total != whole_body().size() || first > last || last >= total) fail(answer);
    // Both ends are inclusive: "bytes 0-9/1000" must come with 10 bytes.
    if (body != whole_body().substr(first, last - first + 1)) fail(answer);
  } else if (status == 200) {
    if (body != whole_body()) fail(answer);
  } else if (status == 416) {
    std::string content_range = header(answer, "Content-Range");
    if (!content_range.empty() && content_range != "bytes */1000") fail(answer);
  } else if (status != 400) {
    fail(answer);
  }
  return 0;
}
