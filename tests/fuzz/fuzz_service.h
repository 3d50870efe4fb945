// The request pipeline with a route table of the fuzz target's own, served
// from bytes (WebServer::serve_bytes): no socket, no database.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "web/http/server.h"
#include "web/http/service.h"

namespace fuzzing {

inline web::Service& service() {
  static web::Service svc;
  static bool made = [] {
    svc.root = std::filesystem::temp_directory_path() / ("fuzz-service-" + std::to_string(::getpid()));
    std::filesystem::create_directories(svc.root / "upload");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(svc.root, ec);
    });
    return true;
  }();
  (void)made;
  return svc;
}

inline web::WebServer& server(std::vector<web::Route> routes) {
  static web::WebServer srv(service(), std::move(routes));
  return srv;
}

// The status of the first answer; 0 when there is none.
inline int status_of(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

// The body of a single answer.
inline std::string body_of(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Bytes that would end a request line or a header line.
inline std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace fuzzing
