// One request as a handler sees it: its values, its uploaded files, its
// session, and the ways to answer.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "web/http/json_writer.h"
#include "web/http/service.h"
#include "web/http/session.h"

namespace web {

class BodyBound;
class BodyInput;

// Reads a whole number as the routes accept it: decimal, white space around
// it and a leading sign allowed. Anything else (also out of range) throws
// HttpError(500).
long long parse_whole(const std::string& text);
// parse_whole for values kept as an int (sizes, a baud rate, the print
// mode): beyond an int's range it throws HttpError(500) too.
int parse_whole_int(const std::string& text);

struct Call {
  Service& svc;
  const httplib::Request& req;
  httplib::Response& res;
  // Set by the pipeline for bodies it reads; a route that streams its body reads
  // it through `reader` itself.
  std::string body;
  httplib::Params form;
  std::vector<httplib::MultipartFormData> files;
  const httplib::ContentReader* reader = nullptr;
  Session session;
  // The route's bound on the body and the memory it holds (web/http/body.h).
  BodyBound* bound = nullptr;
  // The connection's input, which `reader` reads through the library; a
  // body of declared length is read from it directly (web/http/body.h).
  BodyInput* input = nullptr;

  std::string peer() const { return req.remote_addr; }

  // A value from the query string, else from the form body.
  std::optional<std::string> value(const std::string& name) const;
  // A value the handler requires: absent → 400.
  std::string required(const std::string& name) const;
  // The same, moved out of the form when it comes from there: no copy of a
  // picture of megabytes. The form then holds an empty value under `name`.
  std::string take_required(const std::string& name);
  // A required whole number: absent → 400, not a whole number → 500.
  long long whole(const std::string& name) const;
  // A required whole number kept as an int (parse_whole_int).
  int whole_int(const std::string& name) const;

  // Answers, all with the type "text/html; charset=utf-8".
  void text(const std::string& body_text);
  void json(const Json& value);
  void page(const std::string& template_name, const Json& values);
  void redirect(const std::string& location);
};

inline constexpr const char* TEXT_TYPE = "text/html; charset=utf-8";

}  // namespace web
