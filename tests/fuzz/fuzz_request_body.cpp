// Request bodies as the routes read them: form-encoded and multipart bodies
// held in memory (read_body), and multipart bodies streamed to a file
// (stream_form). What is kept never exceeds what was sent, and a body is
// answered, never failed with 500.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_service.h"
#include "web/http/body.h"

namespace {

size_t sent = 0;

void held(web::Call& c) {
  size_t kept = 0;
  for (const auto& [name, value] : c.form) kept += value.size();
  for (const auto& f : c.files) kept += f.content.size();
  if (kept > sent) __builtin_trap();
  c.text("ok");
}

void streamed(web::Call& c) {
  auto folder = c.svc.path("upload");
  auto upload = web::stream_form(c, "file", folder, [](const std::string&) { return true; });
  if (upload.present && upload.failure.empty()) {
    upload.commit(folder / "kept");
    if (std::filesystem::file_size(folder / "kept") > sent) __builtin_trap();
  }
  c.text("ok");
}

const char* const TYPES[] = {
    "multipart/form-data; boundary=XyZ",
    "application/x-www-form-urlencoded",
    "application/octet-stream",
    "multipart/form-data; boundary=\"a b\"",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static web::WebServer& srv = fuzzing::server({
      {.pattern = "/held", .methods = {"POST"}, .handler = held, .max_body = 64u << 10},
      {.pattern = "/streamed", .methods = {"POST"}, .handler = streamed, .streams_body = true, .max_body = 64u << 10},
  });
  if (size == 0) return 0;
  const char* path = (data[0] & 1) ? "/streamed" : "/held";
  const char* type = TYPES[(data[0] >> 1) % std::size(TYPES)];
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  sent = body.size();
  std::string answer = srv.serve_bytes(std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
                                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  int status = fuzzing::status_of(answer);
  if (status != 200 && status != 400 && status != 413) __builtin_trap();
  return 0;
}
